// The session's connection settings, read from the settings key of the
// current user. They come from outside the program and are only read; the
// adapter is the one the window stores back (AdapterToStore).
#include "room/uRoomSession.h"

#include "link/uCommunication.h"
#include "link/uRizar.h"
#include "platform/Registry.h"

#include <QString>

bool TRoomSession::ReadConnectionSettings() {
  TRegistry reg(rkCurrentUser);
  if (!reg.OpenKey(SettingsKey, false)) {
    NoteSetUp(false);
    return false;
  }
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
  NoteSetUp(result);
  return result;
}

void TRoomSession::NoteSetUp(bool ASetUp) {
  if (ASetUp == fSetUp) return;
  fSetUp = ASetUp;
  emit SetUpChanged(ASetUp);
}

std::string TRoomSession::SettingsFile() { return HiveFilePath(rkCurrentUser); }

void TRoomSession::ReadUserSettings() {
  // A mistake among the connection values (psReadRegistry meets it again and
  // fails there until it is fixed) must not keep the adapter from being read.
  try {
    ReadConnectionSettings();
  } catch (const ERegistryException &e) {
    qCWarning(lcLifecycle) << "Cannot read the connection settings:" << e.what();
  }
  TRegistry reg(rkCurrentUser);
  if (!reg.OpenKey(SettingsKey, false)) return;
  ReadOnItsOwn(reg, "EthernetAdapterID", [&] { ApplyEthernetAdapterID(reg.ReadString("EthernetAdapterID")); });
}

void TRoomSession::ApplyMyUserName(const std::string &Value) { fMyUserName = Value; }

void TRoomSession::ApplyMyPassword(const std::string &Value) {
  fMyPassword = Value;
  const QString text = QString::fromStdString(Value);
  fComm->SetPasswordCRC(PasswordChecksum(std::u16string(reinterpret_cast<const char16_t *>(text.utf16()),
                                                        static_cast<std::size_t>(text.size()))));
}

void TRoomSession::ApplyRuredStaticIP(const std::string &Value) {
  fComm->ApplyRuredStaticIP(Value);
  fProgramState = psInit;
}

std::string TRoomSession::RuredStaticIP() const { return fComm ? fComm->RuredStaticIP() : std::string(); }

void TRoomSession::ApplyEthernetAdapterID(const std::string &Value) {
  if (Value == fEthernetAdapterID) return;
  fEthernetAdapterID = Value;
  // The next pass reopens the socket on the new adapter.
  if (fProgramState > psInit) fProgramState = psInit;
}

std::string TRoomSession::AdapterToStore() const {
  // An adapter that followed the route to the static address is left unset, so
  // that the route decides again next time (with or without the VPN).
  if (!fEthernetAdapterID.empty() || !fComm || fComm->AdapterFollowsRoute()) return fEthernetAdapterID;
  return fComm->EthAdapter().ID();
}
