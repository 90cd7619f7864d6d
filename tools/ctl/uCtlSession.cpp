#include "tools/ctl/uCtlSession.h"

#include "model/uStreams.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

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
    default: throw ECtlError(Name + " is of type " + VarTypName(ATyp) + ", which cannot be written.");
  }
}

std::string FormatValue(const TRuredVar &AVar) { return AVar.Value().ToText(); }

std::string Quoted(const std::string &Text) { return "\"" + Text + "\""; }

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

TCtlSession::TCtlSession(const TCtlOptions &Options) : fOptions(Options), fSetup(std::make_unique<TRoomSetup>()) {
  if (Options.FromSettings) fSetup->Room().LoadSettings();
}

std::string TCtlSession::Where() const { return fSetup->Where(); }

void TCtlSession::Connect() {
  if (fOptions.FromSettings)
    fSetup->ConnectFromSettings();
  else
    fSetup->Connect({fOptions.IP, fOptions.NAD, fOptions.Password, fOptions.Adapter});
}

std::string TCtlSession::FailureText(const std::string &What) const { return fSetup->FailureText(What); }

ECtlError TCtlSession::Failure(const std::string &What) const { return fSetup->Failure(What); }

const TKernelHeader &TCtlSession::Kernel() { return fSetup->Kernel(); }

TRuredVarList &TCtlSession::Vars() { return fSetup->Vars(); }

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
