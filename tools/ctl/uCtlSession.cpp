#include "tools/ctl/uCtlSession.h"

#include "model/uZipFile.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char *DirectionName(TMessageDirection Direction) {
  static const char *const names[] = {"REQ",      "ACK",     "INTERNAL", "BADCMD", "BADPARA", "NOTREADY", "NOPRG",
                                      "NOKERN",   "NOSOCKET", "NOMASTER", "BADRAM", "BADFLASH", "BADPASS"};
  return Direction <= md_BADPASS ? names[Direction] : "unknown";
}

// The adapter whose subnet holds the address, so that a loopback or local controller is
// reached from the right interface; empty when none does.
std::string AdapterReaching(const std::string &IPText) {
  std::string host;
  std::int32_t port = -1;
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
  static const char *const names[] = {"none",  "bit",      "word",      "int",        "long",       "real",      "timer",
                                      "counter", "const", "void", "timerbit", "timerlong", "counterbit", "counterlong"};
  return ATyp <= vtCounterInt ? names[ATyp] : "unknown";
}

std::string VarScopeName(TRuredVarScope AScope) {
  static const char *const names[] = {"none", "global", "local", "reg"};
  return AScope <= vsReg ? names[AScope] : "unknown";
}

Variant ParseValueFor(const std::string &Text, TRuredVarTyp ATyp, const std::string &Name) {
  const Variant text(Text);
  double value = 0;
  if (Text.empty() || !text.TryToDouble(value) || !std::isfinite(value))
    throw ECtlError("The value \"" + Text + "\" for " + Name + " is not a number.");
  auto range = [&](double low, double high) {
    if (value < low || value > high || (ATyp != vtReal && value != std::floor(value)))
      throw ECtlError("The value " + Text + " does not fit " + Name + " (" + VarTypName(ATyp) + ").");
  };
  switch (ATyp) {
    case vtBit: range(0, 255); return Variant(static_cast<std::uint8_t>(value));
    case vtWord: range(0, 65535); return Variant(static_cast<std::uint16_t>(value));
    case vtInt: range(-32768, 32767); return Variant(static_cast<std::int16_t>(value));
    case vtLong: range(-2147483648.0, 2147483647.0); return Variant(static_cast<std::int32_t>(value));
    case vtReal: range(-std::numeric_limits<float>::max(), std::numeric_limits<float>::max()); return Variant(value);
    default:
      throw ECtlError(Name + " is of type " + VarTypName(ATyp) + ", which cannot be written.");
  }
}

std::string FormatValue(const TRuredVar &AVar) { return AVar.Value().ToText(); }

TVarRef ParseVarRef(const std::string &Text) {
  TVarRef ref{Text, 0};
  const std::size_t open = Text.find('[');
  if (open != std::string::npos && !Text.empty() && Text.back() == ']') {
    const std::string index = Text.substr(open + 1, Text.size() - open - 2);
    const std::int32_t value = StrToIntDef(index, -1);
    if (index.empty() || value < 0) throw ECtlError("The array index in " + Text + " is not a number.");
    ref.Name = Text.substr(0, open);
    ref.Index = value;
  }
  return ref;
}

TCtlSession::TCtlSession(const TCtlOptions &Options) : fOptions(Options) {
  fComm.SetRuredNAD(Options.NAD);
  fComm.SetPasswordCRC(PasswordChecksum(QString::fromStdString(Options.Password).toStdU16String()));
  fComm.ApplyRuredStaticIP(Options.IP);
}

std::string TCtlSession::Where() const {
  const std::string to = fComm.RuredIP().empty() ? "broadcast " + fComm.DestinationAddress() : fComm.RuredIP();
  return "NAD " + std::to_string(fOptions.NAD) + " at " + to + ":" + std::to_string(fComm.RuredPort());
}

void TCtlSession::Connect() {
  if (!fOptions.IP.empty() && fComm.RuredIP().empty())
    throw ECtlError("Cannot find the controller address " + fOptions.IP + ".");
  std::string adapter = fOptions.Adapter;
  if (adapter.empty() && !fOptions.IP.empty() && !fOptions.EmptyAdapterIsDefault) adapter = AdapterReaching(fOptions.IP);
  if (!fComm.Open(adapter))
    throw ECtlError(adapter.empty() ? std::string("Cannot open a socket on the default network adapter.")
                                    : "Cannot open a socket on the network adapter " + adapter + ".");
  if (!fComm.Connect()) throw ECtlError(FailureText("ping"));
}

std::string TCtlSession::FailureText(const std::string &What) const {
  // A direction other than ACK means a frame came back and refused the request.
  switch (fComm.ResponseErrorCode()) {
    case md_REQ:
    case md_ACK:
      return "No answer from the controller (" + Where() + ") to " + What + ".";
    case md_BADPASS:
      return "The controller refused the password (" + Where() + ").";
    default:
      return std::string("The controller refused ") + What + " (" + DirectionName(fComm.ResponseErrorCode()) + ").";
  }
}

const TKernelHeader &TCtlSession::Kernel() {
  if (!fKernel && !fComm.ReadKernelHeader(fKernel)) {
    if (fComm.ErrorMsg() == "PLC model not supported") throw ECtlError("The controller model is not supported.");
    throw ECtlError(FailureText("the kernel header read"));
  }
  return *fKernel;
}

TRuredVarList &TCtlSession::Vars() {
  if (fVars) return *fVars;
  const TKernelHeader &kernel = Kernel();
  std::unique_ptr<TMemoryStream> alc;
  bool read = false;
  for (int attempt = 0; attempt < std::max(1, fOptions.AlcAttempts) && !read; ++attempt) read = fComm.ReadAlc(alc, &kernel);
  if (!read) {
    const std::string &why = fComm.ErrorMsg();
    if (why == "PLC program missing") throw ECtlError("The controller holds no program.");
    if (why == "alc file missing") throw ECtlError("The controller's program carries no allocation file (alc.zip).");
    if (why == "alc file corrupted") throw ECtlError("The allocation file (alc.zip) could not be read whole.");
    throw ECtlError(FailureText("the allocation read"));
  }
  auto vars = std::make_unique<TRuredVarList>();
  try {
    TZipFile zip;
    zip.LoadFromStream(*alc);
    fAlcEntryCount = zip.Count();
    if (zip.Count() < 1) throw std::runtime_error("the archive is empty");
    TMemoryStream text(zip.Uncompressed(0));
    vars->LoadFromStream(text);
  } catch (const std::exception &e) {
    throw ECtlError(std::string("The allocation file (alc.zip) is damaged: ") + e.what() + ".");
  }
  fVars = std::move(vars);
  return *fVars;
}

std::unique_ptr<TRuredVar> TCtlSession::CopyOf(const TVarRef &Ref) {
  const TRuredVar *found = Vars().FindByName(Ref.Name);
  if (!found) throw ECtlError("Unknown variable: " + Ref.Name + ".");
  if (Ref.Index > 0 && Ref.Index >= found->ArrayCount())
    throw ECtlError(Ref.Name + " has no element " + std::to_string(Ref.Index) + ".");
  auto copy = std::make_unique<TRuredVar>();
  copy->Assign(found);
  copy->SetArrayIndex(Ref.Index);
  copy->SetWriteReq(false);
  return copy;
}
