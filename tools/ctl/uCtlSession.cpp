/*
 * Text helpers that name variable types and scopes, parse values and "NAME[INDEX]" references,
 * plus TCtlSession, which wraps one TRoomSession configured either from the panel's settings or
 * from the command-line options. Connect must run first; Kernel() and Vars() then read the kernel
 * header, check the program and load the allocation on first use and reuse the result afterwards.
 * CopyOf goes through Vars(), so it may trigger that whole chain. Link failures become ECtlError
 * sentences through FailureText, chosen by the communicator's last error.
 */
#include "tools/ctl/uCtlSession.h"

#include "model/uStreams.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The direction's name without its "md_" prefix, as the sentences show it.
std::string ShortDirectionName(TMessageDirection Direction) {
  const char *name = DirectionName(Direction);
  // "md_BADPASS" shows as "BADPASS"; a null name becomes "unknown".
  return name ? std::string(name).substr(3) : std::string("unknown");
}

// The adapter whose subnet holds the address, so that a loopback or local controller is
// reached from the right interface; empty when none does.
std::string AdapterReaching(const std::string &IPText) {
  std::string host;
  std::int32_t port = -1;
  // The port is parsed only to split it off; an unparsable or invalid host yields no adapter.
  if (!SplitHostPort(IPText, host, port) || !IsValidIP(host)) return {};
  const std::uint32_t ip = IPStrToInt(host);
  TEthernetAdapterInfoList list;
  list.Refresh();
  for (int i = 0; i < list.Count(); ++i) {
    const auto &a = list.Items(i);
    const std::uint32_t mask = IPStrToInt(a.SubnetMask());
    if (a.IPAddress() != "0.0.0.0" && mask != 0 && (IPStrToInt(a.IPAddress()) & mask) == (ip & mask)) return a.ID();
  }
  return {};
}

}  // namespace

std::string VarTypName(TRuredVarTyp ATyp) {
  static const char *const names[] = {"none",    "bit",   "word", "int",      "long",      "real",       "timer",
                                      "counter", "const", "void", "timerbit", "timerlong", "counterbit", "counterlong"};
  // The table is indexed by the enum value, so its order must follow TRuredVarTyp.
  return ATyp <= vtCounterInt ? names[ATyp] : "unknown";
}

std::string VarScopeName(TRuredVarScope AScope) {
  static const char *const names[] = {"none", "global", "local", "reg"};
  return AScope <= vsReg ? names[AScope] : "unknown";
}

Variant ParseValueFor(const std::string &Text, TRuredVarTyp ATyp, const std::string &Name) {
  const Variant text(Text);
  double value = 0;
  // Empty text, non-numbers, NaN and infinities are rejected before any range test.
  if (Text.empty() || !text.TryToDouble(value) || !std::isfinite(value))
    throw ECtlError("The value \"" + Text + "\" for " + Name + " is not a number.");
  auto range = [&](double low, double high) {
    // Non-real types also refuse fractions: "3.5" for a word throws, while "7" for an int becomes
    // int16 7.
    if (value < low || value > high || (ATyp != vtReal && value != std::floor(value)))
      throw ECtlError("The value " + Text + " does not fit " + Name + " (" + VarTypName(ATyp) + ").");
  };
  switch (ATyp) {
    case vtBit: range(0, 255); return Variant(static_cast<std::uint8_t>(value));
    case vtWord: range(0, 65535); return Variant(static_cast<std::uint16_t>(value));
    case vtInt: range(-32768, 32767); return Variant(static_cast<std::int16_t>(value));
    case vtLong: range(-2147483648.0, 2147483647.0); return Variant(static_cast<std::int32_t>(value));
    // A real is kept as a double but must lie within single-precision range.
    case vtReal: range(-std::numeric_limits<float>::max(), std::numeric_limits<float>::max()); return Variant(value);
    // Timers, counters, constants and the other remaining types cannot be written.
    default: throw ECtlError(Name + " is of type " + VarTypName(ATyp) + ", which cannot be written.");
  }
}

std::string FormatValue(const TRuredVar &AVar) { return AVar.Value().ToText(); }

std::string Quoted(const std::string &Text) { return "\"" + Text + "\""; }

TVarRef ParseVarRef(const std::string &Text) {
  TVarRef ref{Text, 0};
  const std::size_t open = Text.find('[');
  // Only text ending in ']' is split: "A[3]" gives A and 3, "A[" stays a whole name with index 0,
  // and "A[]" or "A[x]" throws.
  if (open != std::string::npos && !Text.empty() && Text.back() == ']') {
    const std::string index = Text.substr(open + 1, Text.size() - open - 2);
    const std::int32_t value = StrToIntDef(index, -1);
    if (index.empty() || value < 0) throw ECtlError("The array index in " + Text + " is not a number.");
    ref.Name = Text.substr(0, open);
    ref.Index = value;
  }
  return ref;
}

TCtlSession::TCtlSession(const TCtlOptions &Options) : fOptions(Options), fRoom(std::make_unique<TRoomSession>()) {
  // With settings, the command-line NAD, password, IP and adapter are ignored.
  if (Options.FromSettings) {
    fRoom->LoadSettings();
    return;
  }
  fRoom->SetRuredNad(Options.NAD);
  fRoom->ApplyMyPassword(Options.Password);
  fRoom->ApplyRuredStaticIP(Options.IP);
}

std::string TCtlSession::Where() const {
  const TCommunicator &comm = Comm();
  // Without a resolved address, the broadcast destination is shown instead.
  const std::string to = comm.RuredIP().empty() ? "broadcast " + comm.DestinationAddress() : comm.RuredIP();
  return "NAD " + std::to_string(fRoom->RuredNad()) + " at " + to + ":" + std::to_string(comm.RuredPort());
}

void TCtlSession::Connect() {
  const std::string ip = fOptions.FromSettings ? fRoom->RuredStaticIP() : fOptions.IP;
  // A given address that the communicator did not resolve fails here, before any socket is opened.
  if (!ip.empty() && Comm().RuredIP().empty()) throw ECtlError("Cannot find the controller address " + ip + ".");
  // The panel opens its socket on the configured adapter, else the default one.
  // Given an address on the command line, the tool takes the adapter that reaches it.
  if (!fOptions.FromSettings)
    fRoom->ApplyEthernetAdapterID(fOptions.Adapter.empty() && !ip.empty() ? AdapterReaching(ip) : fOptions.Adapter);
  const std::string &adapter = fRoom->EthernetAdapterID();
  if (!fRoom->OpenLink())
    throw ECtlError(adapter.empty() ? std::string("Cannot open a socket on the default network adapter.")
                                    : "Cannot open a socket on the network adapter " + adapter + ".",
                    leOpenFailed);
  // A failed ping goes through FailureText, so a refusal or no answer gets its own sentence.
  if (!fRoom->ConnectLink()) throw Failure("ping");
}

std::string TCtlSession::FailureText(const std::string &What) const {
  const TCommunicator &comm = Comm();
  switch (comm.LastError()) {
    case leRefused:
      if (comm.ResponseErrorCode() == md_BADPASS) return "The controller refused the password (" + Where() + ").";
      return "The controller refused " + What + " (" + ShortDirectionName(comm.ResponseErrorCode()) + ").";
    case leModelNotSupported: return "The controller model is not supported.";
    case leProgramMissing: return "The controller holds no program.";
    case leAlcMissing: return "The controller's program carries no allocation file (alc.zip).";
    case leAlcCorrupted: return "The allocation file (alc.zip) could not be read whole.";
    default: return "No answer from the controller (" + Where() + ") to " + What + ".";
  }
}

ECtlError TCtlSession::Failure(const std::string &What) const {
  return ECtlError(FailureText(What), Comm().LastError(), Comm().ResponseErrorCode());
}

const TKernelHeader &TCtlSession::Kernel() {
  // The header is read only when the room holds none yet.
  if (!fRoom->KernelHead() && !fRoom->ReadKernelHeader()) throw Failure("the kernel header read");
  return *fRoom->KernelHead();
}

TRuredVarList &TCtlSession::Vars() {
  if (fVarsLoaded) return fRoom->RuredVarList();
  const TKernelHeader &kernel = Kernel();
  if (!fRoom->CheckProgram()) throw Failure("the program check");
  std::unique_ptr<TMemoryStream> alc;
  if (!fRoom->ReadAlcArchive(&kernel, alc)) throw Failure("the allocation read");
  bool loaded = false;
  try {
    loaded = fRoom->LoadAlcArchive(*alc);
  } catch (const std::exception &e) {
    throw ECtlError(std::string("The allocation file (alc.zip) is damaged: ") + e.what() + ".");
  }
  // A failed load with an entry count other than one means several allocation files; with exactly
  // one, the archive itself is damaged.
  if (!loaded && AlcEntryCount() != 1)
    throw ECtlError("The controller's alc.zip holds " + std::to_string(AlcEntryCount()) +
                    " files; the panel needs exactly one: transfer the program again with a single allocation file.");
  if (!loaded) throw ECtlError("The allocation file (alc.zip) is damaged: it cannot be unpacked.");
  fVarsLoaded = true;
  return fRoom->RuredVarList();
}

std::unique_ptr<TRuredVar> TCtlSession::CopyOf(const TVarRef &Ref) {
  const TRuredVar *found = Vars().FindByName(Ref.Name);
  if (!found) throw ECtlError("Unknown variable: " + Ref.Name + ".");
  // Index 0 is always accepted; above 0 it must be below ArrayCount, e.g. a count of 4 allows 1 to
  // 3.
  if (Ref.Index > 0 && Ref.Index >= found->ArrayCount())
    throw ECtlError(Ref.Name + " has no element " + std::to_string(Ref.Index) + ".");
  auto copy = std::make_unique<TRuredVar>();
  copy->Assign(found);
  copy->SetArrayIndex(Ref.Index);
  // The copy starts without a pending write request, whatever state the original was in.
  copy->SetWriteReq(false);
  return copy;
}
