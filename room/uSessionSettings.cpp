// The session's connection settings, read through the settings object. They
// come from outside the program and are only read; the adapter is the one the
// window stores back (AdapterToStore).
#include "room/uRoomSession.h"

#include "link/uCommunication.h"
#include "link/uRizar.h"
#include "settings/uSettings.h"

#include <QString>

bool TRoomSession::ReadConnectionSettings() {
  fSettings->Reload();
  if (!fSettings->KeyExists()) {
    NoteSetUp(false);
    return false;
  }
  bool result = true;
  if (const auto name = fSettings->Text("UserName"))
    ApplyMyUserName(*name);
  else
    result = false;
  if (const auto nad = fSettings->Integer("RuredNad"))
    fRuredNad = *nad;
  else
    result = false;
  if (const auto password = fSettings->Text("RizarPassword")) ApplyMyPassword(*password);
  if (const auto address = fSettings->Text("RuredStaticIP")) ApplyRuredStaticIP(*address);
  NoteSetUp(result);
  return result;
}

void TRoomSession::NoteSetUp(bool ASetUp) {
  if (ASetUp == fSetUp) return;
  fSetUp = ASetUp;
  emit SetUpChanged(ASetUp);
}

std::string TRoomSession::SettingsFile() const { return fSettings->File(); }

void TRoomSession::ReadUserSettings() {
  // A mistake among the connection values (psReadRegistry meets it again and
  // fails there until it is fixed) must not keep the adapter from being read.
  try {
    ReadConnectionSettings();
  } catch (const ERegistryException &e) {
    qCWarning(lcLifecycle) << "Cannot read the connection settings:" << e.what();
  }
  if (const auto adapter = fSettings->TextOnItsOwn("EthernetAdapterID")) ApplyEthernetAdapterID(*adapter);
}

void TRoomSession::ApplyMyUserName(const std::string &Value) { fMyUserName = Value; }

void TRoomSession::ApplyMyPassword(const std::string &Value) {
  fMyPassword = Value;
  const QString text = QString::fromStdString(Value);
  fComm->SetPasswordCRC(PasswordChecksum(
      std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<std::size_t>(text.size()))));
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
  if (!fEthernetAdapterID.empty() || !fComm) return fEthernetAdapterID;
  return fComm->EthAdapter().ID();
}
