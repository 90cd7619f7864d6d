// The main window's settings: read from and written to the settings key of the
// current user. The connection settings come from outside the program and are
// only read; the panel writes back its four user settings.
#include "app/fDuradez.h"

#include "link/uCommunication.h"
#include "link/uRizar.h"
#include "platform/Registry.h"

#include <QString>

bool TfmMainBlack::ReadConnectionSettings() {
  TRegistry reg(rkCurrentUser);
  if (!reg.OpenKey(SettingsKey, false)) return false;
  bool result = true;
  if (reg.ValueExists("UserName"))
    ApplyMyUserName(reg.ReadString("UserName"));
  else
    result = false;
  if (reg.ValueExists("RuredNad"))
    fRuredNad = reg.ReadInteger("RuredNad");
  else
    result = false;
  if (reg.ValueExists("RizarPassword")) ApplyMyPassword(reg.ReadString("RizarPassword"));
  if (reg.ValueExists("RuredStaticIP")) ApplyRuredStaticIP(reg.ReadString("RuredStaticIP"));
  reg.CloseKey();
  return result;
}

void TfmMainBlack::ReadUserSettings() {
  ReadConnectionSettings();
  TRegistry reg(rkCurrentUser);
  if (!reg.OpenKey(SettingsKey, false)) return;
  if (reg.ValueExists("EthernetAdapterID")) ApplyEthernetAdapterID(reg.ReadString("EthernetAdapterID"));
  if (reg.ValueExists("AlwaysOnTop")) ApplyAlwaysOnTop(reg.ReadInteger("AlwaysOnTop") != 0);
  if (!WindowPositionsWork()) return;
  if (reg.ValueExists("Left")) move(reg.ReadInteger("Left"), y());
  if (reg.ValueExists("Top")) move(x(), reg.ReadInteger("Top"));
}

void TfmMainBlack::WriteUserSettings() {
  TRegistry reg(rkCurrentUser);
  // When the key can be neither opened nor created, the writes below fail with
  // a registry error that names the value.
  reg.OpenKey(SettingsKey, true);
  if (fEthernetAdapterID.empty() && fComm) fEthernetAdapterID = fComm->EthAdapter().ID();
  reg.WriteString("EthernetAdapterID", fEthernetAdapterID);
  reg.WriteInteger("AlwaysOnTop", fAlwaysOnTop ? 1 : 0);
  // Where windows cannot tell their position, the stored one stays.
  if (!WindowPositionsWork()) return;
  reg.WriteInteger("Left", x());
  reg.WriteInteger("Top", y());
}

void TfmMainBlack::ApplyMyUserName(const std::string &Value) { fMyUserName = Value; }

void TfmMainBlack::ApplyMyPassword(const std::string &Value) {
  fMyPassword = Value;
  const QString text = QString::fromStdString(Value);
  fComm->SetPasswordCRC(PasswordChecksum(std::u16string(reinterpret_cast<const char16_t *>(text.utf16()),
                                                        static_cast<std::size_t>(text.size()))));
}

void TfmMainBlack::ApplyRuredStaticIP(const std::string &Value) {
  fComm->ApplyRuredStaticIP(Value);
  fProgramState = psInit;
}

std::string TfmMainBlack::RuredStaticIP() const { return fComm ? fComm->RuredStaticIP() : std::string(); }

void TfmMainBlack::ApplyEthernetAdapterID(const std::string &Value) {
  if (Value == fEthernetAdapterID) return;
  fEthernetAdapterID = Value;
  // The next pass reopens the socket on the new adapter.
  if (fProgramState > psInit) fProgramState = psInit;
}

void TfmMainBlack::ApplyAlwaysOnTop(bool Value) {
  fAlwaysOnTop = Value;
  const bool onTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  if (onTop == Value) return;
  // Changing the window's flags hides it; a shown window is shown again.
  const bool wasVisible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, Value);
  if (wasVisible) show();
}
