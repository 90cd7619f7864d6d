/*
 * Turns the simulator's command line into a TSimOptions, checking each value as it is read and
 * throwing std::invalid_argument with the option's name on the first bad one. The file named by
 * --alc is read during parsing, so a missing file is reported as an option error. The same options
 * then feed the help text, the settings text that binds the panel to the demo room, and the JSON
 * log lines. Also provides the garbage bytes and the seeded generator used by the network fault
 * options.
 */
#include "tools/sim/uSimOptions.h"

#include "model/uSettingsTemplate.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Every parse error ends here, so callers catch one exception type whose message starts with the
// option, e.g. "--port: '70000' is out of range".
[[noreturn]] void Bad(const std::string &option, const std::string &why) {
  throw std::invalid_argument(option + ": " + why);
}

// Decimal, or hexadecimal with 0x; within [lo, hi].
long long ToInteger(const std::string &option, const std::string &text, long long lo, long long hi) {
  if (text.empty()) Bad(option, "a number is missing");
  errno = 0;
  char *end = nullptr;
  // Base 0 lets strtoll take decimal, "0x" hex and, as the standard defines, a leading 0 as octal.
  // errno catches overflow of long long, and the *end test rejects trailing text such as "12abc".
  long long value = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') Bad(option, "'" + text + "' is not a number");
  // Checked only after a clean parse, so "--port 70000" is reported as out of range, not as not a
  // number.
  if (value < lo || value > hi) Bad(option, "'" + text + "' is out of range");
  return value;
}

double ToReal(const std::string &option, const std::string &text, double lo, double hi) {
  char *end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // For "" strtod leaves end at the terminating '\0', so the explicit empty test is what rejects
  // it. The isfinite test rejects "inf" and "nan", which strtod accepts.
  if (text.empty() || *end != '\0' || !std::isfinite(value)) Bad(option, "'" + text + "' is not a number");
  if (value < lo || value > hi) Bad(option, "'" + text + "' is out of range");
  return value;
}

std::uint8_t ToDirection(const std::string &option, const std::string &text) {
  TMessageDirection named{};
  // A direction name known to DirectionByName wins; otherwise any byte 0..255 is taken, so values
  // without a name can be sent as well.
  if (DirectionByName(text, named)) return named;
  return std::uint8_t(ToInteger(option, text, 0, 255));
}

// Decodes one code point per lead byte and writes code points from 0x10000 up as a surrogate pair.
// Example: U+1F600 becomes 0xF600 after the subtraction, giving 0xD800 + 0x3D = 0xD83D and 0xDC00
// + 0x200 = 0xDE00.
std::u16string Utf8ToUtf16(const std::string &text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = c;
    int extra = 0;
    // A byte below 0xC0 is taken as the code point itself, with no continuation bytes.
    if (c >= 0xF0)
      cp = c & 0x07, extra = 3;
    else if (c >= 0xE0)
      cp = c & 0x0F, extra = 2;
    else if (c >= 0xC0)
      cp = c & 0x1F, extra = 1;
    ++i;
    // Stops at the end of the text, so a cut-off sequence yields the bits gathered so far instead
    // of reading past the end.
    for (int k = 0; k < extra && i < text.size(); ++k, ++i)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

std::string ReadWholeFile(const std::string &option, const std::string &path) {
  // Binary mode passes the file's bytes, CR LF included, into the allocation text unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) Bad(option, "cannot read '" + path + "'");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string JsonEscape(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace

// Arguments are taken in order, and a repeated option overwrites the earlier value.
TSimOptions ParseSimOptions(const std::vector<std::string> &Args) {
  TSimOptions o;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    std::string name = Args[i];
    std::string value;
    bool hasValue = false;
    // Only the "--name=value" form is split. "-h=x" stays whole and is then rejected as unknown.
    if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    // Without an attached value, the next argument is consumed and i advances past it, so the loop
    // does not read it again as an option.
    auto arg = [&]() -> std::string {
      if (hasValue) return value;
      if (i + 1 >= Args.size()) Bad(name, "a value is missing");
      return Args[++i];
    };
    // Switches refuse an attached value, e.g. "--frozen=1".
    auto flag = [&] {
      if (hasValue) Bad(name, "takes no value");
    };
    if (name == "--help" || name == "-h")
      flag(), o.Help = true;
    else if (name == "--address")
      o.Address = arg();
    else if (name == "--answer-to") {
      o.AnswerTo = arg();
      // inet_pton accepts only dotted IPv4, so a host name or an IPv6 address fails here.
      in_addr parsed{};
      if (inet_pton(AF_INET, o.AnswerTo.c_str(), &parsed) != 1)
        Bad(name, "'" + o.AnswerTo + "' is not an IPv4 address");
    } else if (name == "--port")
      o.Port = int(ToInteger(name, arg(), 0, 65535));
    else if (name == "--nad")
      o.Controller.NAD = std::int32_t(ToInteger(name, arg(), INT32_MIN, INT32_MAX));
    else if (name == "--model") {
      auto model = ToInteger(name, arg(), 0, 65535);
      // rizar::IsSupportedModel decides; the message states the rule it is expected to follow.
      if (!rizar::IsSupportedModel(std::uint16_t(model))) Bad(name, "models 4 and 10 and up are supported");
      o.Controller.Model = std::uint16_t(model);
    } else if (name == "--head-address")
      o.Controller.HeadAddress = std::int32_t(ToInteger(name, arg(), SimKernelSize, SimCodeMemorySize - 0x1000));
    else if (name == "--password") {
      o.Controller.HasPassword = true;
      // The password is stored as UTF-16; SimSettingsText turns it back into UTF-8.
      o.Controller.Password = Utf8ToUtf16(arg());
    } else if (name == "--alc") {
      o.AlcFile = arg();
      // The file is read at once. Serving a file switches the demo room off.
      o.Controller.AlcText = ReadWholeFile(name, o.AlcFile);
      o.Controller.DemoRoom = false;
    } else if (name == "--extra-files")
      o.Controller.ExtraFiles = int(ToInteger(name, arg(), 0, SimMaxExtraFiles));
    else if (name == "--frozen")
      flag(), o.Frozen = true;
    else if (name == "--tick")
      o.TickMs = int(ToInteger(name, arg(), 10, 60000));
    else if (name == "--log")
      o.LogFile = arg();
    else if (name == "--print-settings")
      flag(), o.PrintSettings = true;
    else if (name == "--write-settings")
      o.SettingsFile = arg();
    else if (name == "--captions")
      flag(), o.Captions = true;
    else if (name == "--transfer-date")
      o.Controller.TransferDate = std::int32_t(ToInteger(name, arg(), 1, INT32_MAX));
    else if (name == "--stopped")
      flag(), o.Controller.Stopped = true;
    else if (name == "--status") {
      // Split at the first colon, e.g. "1:2" gives Sys 1 and Plc 2; each half must be 0..255.
      const std::string v = arg();
      const auto colon = v.find(':');
      if (colon == std::string::npos) Bad(name, "expects SYS:PLC");
      o.Controller.HasStatusOverride = true;
      o.Controller.StatusSys = std::uint8_t(ToInteger(name, v.substr(0, colon), 0, 255));
      o.Controller.StatusPlc = std::uint8_t(ToInteger(name, v.substr(colon + 1), 0, 255));
    } else if (name == "--fail-command") {
      const std::string v = arg();
      const auto colon = v.find(':');
      if (colon == std::string::npos) Bad(name, "expects CMD:DIRECTION");
      // The command byte is numeric only, while the direction may also be a name.
      o.Controller.FailCommand = int(ToInteger(name, v.substr(0, colon), 0, 255));
      o.Controller.FailDirection = ToDirection(name, v.substr(colon + 1));
    } else if (name == "--fail-count")
      o.Controller.FailCount = int(ToInteger(name, arg(), 0, INT32_MAX));
    else if (name == "--drop-first")
      o.DropFirst = int(ToInteger(name, arg(), 0, INT32_MAX));
    else if (name == "--drop-rate")
      o.DropRate = ToReal(name, arg(), 0, 1);
    else if (name == "--seed")
      o.Seed = std::uint32_t(ToInteger(name, arg(), 0, UINT32_MAX));
    else if (name == "--delay")
      o.DelayMs = int(ToInteger(name, arg(), 0, 600000));
    else if (name == "--split")
      flag(), o.Split = true;
    else if (name == "--garbage")
      o.Garbage = int(ToInteger(name, arg(), 0, 1024));
    else if (name == "--replace-after")
      o.ReplaceAfter = ToReal(name, arg(), 0, 1e9);
    else
      Bad(name, "unknown option (see --help)");
  }
  return o;
}

std::string SimHelpText() {
  return R"(Usage: duradez-sim [OPTION]...
Simulates one Rured controller on UDP (Rizar protocol) with a demo room behind it.
The first line on standard output is "listening ADDRESS:PORT".

Controller:
  --address ADDR        address to listen on (default 127.0.0.1; 0.0.0.0 takes broadcasts)
  --port N              UDP port (default 8442; 0 picks a free port)
  --answer-to ADDR      send every answer to ADDR at the requester's port instead of to the
                        requester, e.g. the subnet's broadcast address, as a controller
                        answers a panel whose address lies outside its own subnet
  --nad N               the controller's NAD (default 1000); requests to others get no answer
  --model N             controller model, 4 or 10 and up (default 12)
  --head-address ADDR   program header address of models from 10 up, 0x20000..0x7F000
                        (default 0x60000); model 4 keeps its program header at 0x20000.
                        Code memory is 512 KiB; its first 128 KiB (the kernel) refuse
                        WriteCode (md_BADFLASH) and are never erased by FlashInit
  --password TEXT       Rizar password; a request with another password checksum
                        is answered with md_BADPASS
  --alc FILE            serve this allocation text in alc.zip (the room then stands still)
  --extra-files N       list N more files (0..1000) in the file directory, between
                        info.txt and alc.zip: alc.zip becomes entry N + 3
  --transfer-date N     transfer_date of the program (default: the start time)
  --frozen              the demo room does not move (stable values for tests)
  --tick MS             room step (default 100)

Output:
  --log FILE            append JSON lines, one per received datagram: time (s since start),
                        source, nad, sender, command, data (hex, without command byte and
                        password checksum), answered, direction (-1 none), note
  --print-settings      print the settings (registry export text) that bind the panel's
                        28 roles to the demo room, then exit
  --write-settings FILE write the same text, with the bound port, once listening
  --captions            the settings also name the nine captions of the demo room
  --help                this text

Faults:
  --drop-first N        leave the first N requests unanswered (they take no effect)
  --drop-rate F         leave a fraction F (0..1) of requests unanswered
  --seed N              seed of --drop-rate (default 1)
  --delay MS            send every answer MS milliseconds late
  --split               send every answer as two datagrams
  --garbage N           put N bytes of garbage (never AA 55) before every answer
  --fail-command CMD:DIR  answer command CMD (e.g. 0x33) with direction DIR
                        (a number or a name such as md_BADPARA, md_NOTREADY)
  --fail-count N        only the first N requests of that command fail (default all)
  --stopped             status reports the program stopped (01 00); the room stands still
  --status SYS:PLC      status answers these two bytes, whatever they are
  --replace-after SECS  replace the program (new transfer_date) once after SECS seconds
  SIGUSR1               replace the program now
  SIGTERM, SIGINT       end cleanly
)";
}

std::string SimSettingsText(const TSimOptions &Options, int Port) {
  char nad[32];
  // A negative NAD is printed in two's complement, e.g. -1 gives "dword:ffffffff".
  std::snprintf(nad, sizeof nad, "dword:%08x", std::uint32_t(Options.Controller.NAD));
  std::string text = "Windows Registry Editor Version 5.00\n\n[" + std::string(SettingsKeyPath) + "]\n";
  text += "\"UserName\"=\"Demo\"\n";
  text += std::string("\"RuredNad\"=") + nad + "\n";
  if (Options.Controller.HasPassword) {
    std::string utf8;
    // Each char16_t is encoded on its own into one to three bytes, e.g. U+00E9 gives C3 A9.
    for (char16_t c : Options.Controller.Password) {
      if (c < 0x80)
        utf8 += char(c);
      else if (c < 0x800)
        utf8 += char(0xC0 | (c >> 6)), utf8 += char(0x80 | (c & 0x3F));
      else
        utf8 += char(0xE0 | (c >> 12)), utf8 += char(0x80 | ((c >> 6) & 0x3F)), utf8 += char(0x80 | (c & 0x3F));
    }
    std::string escaped;
    // Only quotes and backslashes need escaping inside a registry string value.
    for (char c : utf8) {
      if (c == '"' || c == '\\') escaped += '\\';
      escaped += c;
    }
    text += "\"RizarPassword\"=\"" + escaped + "\"\n";
  }
  // Port 0 means the port is not known yet, so no static address is written.
  if (Port > 0) {
    // The wildcard listen address is replaced by loopback so the settings name an address a panel
    // on the same host can use.
    const std::string host = Options.Address == "0.0.0.0" ? "127.0.0.1" : Options.Address;
    text += "\"RuredStaticIP\"=\"" + host + ":" + std::to_string(Port) + "\"\n";
  }
  // One line per role, binding the role to the demo room variable that SimRoomRoles pairs it with.
  for (const TSimRoleBinding &role : SimRoomRoles())
    text += std::string("\"") + role.RoleValue + "\"=\"" + role.VarName + "\"\n";
  if (Options.Captions) {
    // The texts the panel was designed with; without them the captions stay empty.
    for (const TSettingsCaption &caption : SettingsCaptions())
      text += std::string("\"") + caption.Name + "\"=\"" + caption.Designed + "\"\n";
  }
  return text;
}

// Keys are written in a fixed order. DataHex is written unescaped because it holds only hex
// digits.
std::string FormatSimLogLine(const TSimLogRecord &r) {
  char time[32];
  // Three decimals give millisecond resolution for the seconds since start.
  std::snprintf(time, sizeof time, "%.3f", r.Time);
  std::string line = "{\"time\":";
  line += time;
  line += ",\"source\":\"" + JsonEscape(r.Source) + "\"";
  line += ",\"nad\":" + std::to_string(r.NAD);
  line += ",\"sender\":" + std::to_string(r.SenderNAD);
  line += ",\"command\":" + std::to_string(r.Command);
  line += ",\"data\":\"" + r.DataHex + "\"";
  line += std::string(",\"answered\":") + (r.Answered ? "true" : "false");
  line += ",\"direction\":" + std::to_string(r.Direction);
  line += ",\"note\":\"" + JsonEscape(r.Note) + "\"}";
  return line;
}

TBytes SimGarbage(int Count) {
  TBytes bytes;
  // The pattern repeats every seven bytes.
  for (int i = 0; i < Count; ++i) bytes.push_back(std::uint8_t(0x11 + 0x22 * (i % 7)));  // 11 33 55 77 99 BB DD
  return bytes;
}

double TSimRandom::Next() {
  // splitmix64
  std::uint64_t z = (fState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 53 bits divided by 2^53 give a double in [0, 1) that uses the full mantissa.
  return double(z >> 11) / double(1ull << 53);
}
