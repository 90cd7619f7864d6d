// The gadget bindings of the session: the 28 configured variable names,
// and the allocation read out of the controller that the names are bound to.
#include "room/uRoomSession.h"

#include "link/uCommunication.h"
#include "model/uZipFile.h"
#include "platform/Registry.h"

#include <exception>
#include <memory>

void TRoomSession::ReadGadgetVarNames() {
  TRegistry reg(rkCurrentUser);
  bool open = false;
  try {
    open = reg.OpenKey(SettingsKey, true);
  } catch (const std::exception &e) {
    qCInfo(lcLifecycle) << "Cannot open the settings key:" << e.what();
  }
  if (!open) {
    // The rest of the panel indexes all 28 roles: keep the list complete.
    if (fGadgetVarList->Count() != GadgetRoleCount) {
      fGadgetVarList->Clear();
      for (int i = 0; i < GadgetRoleCount; ++i) fGadgetVarList->Add(std::make_unique<TGadgetVar>(GadgetNullName, -1));
    }
    return;
  }
  fGadgetVarList->Clear();
  for (const char *role : GadgetRoleNames) {
    std::string name = GadgetNullName;
    if (reg.ValueExists(role)) {
      try {
        name = reg.ReadString(role);
      } catch (const std::exception &e) {
        // A value that is not text cannot name a variable; the role stays as if unconfigured.
        qCInfo(lcLifecycle) << "Gadget variable name not readable:" << e.what();
      }
    }
    fGadgetVarList->Add(std::make_unique<TGadgetVar>(name, -1));
  }
  reg.CloseKey();
}

bool TRoomSession::LoadAlcData(const TKernelHeader *AKernelHead) {
  // No binding may point at a freed variable.
  fGadgetVarList->ClearRuredVarReferences();
  fRuredVarList->Clear();
  fValuesRead = false;
  std::unique_ptr<TMemoryStream> archive;
  return ReadAlcArchive(AKernelHead, archive) && LoadAlcArchive(*archive);
}

bool TRoomSession::ReadAlcArchive(const TKernelHeader *AKernelHead, std::unique_ptr<TMemoryStream> &AArchive) {
  bool read = false;
  for (int attempt = 0; attempt < AlcReadAttempts && !read; ++attempt) read = fComm->ReadAlc(AArchive, AKernelHead);
  return read && AArchive;
}

bool TRoomSession::LoadAlcArchive(TMemoryStream &AArchive) {
  fGadgetVarList->ClearRuredVarReferences();
  fRuredVarList->Clear();
  fValuesRead = false;
  fAlcEntryCount = 0;
  TZipFile zip;
  zip.LoadFromStream(AArchive);
  fAlcEntryCount = zip.Count();
  if (zip.Count() != 1) return false;
  TBytes text;
  try {
    text = zip.Uncompressed(0);
  } catch (const std::exception &e) {
    qCInfo(lcLifecycle) << "Cannot extract the allocation:" << e.what();
    return false;
  }
  // A bad line throws; the variables before it stay and no role is bound.
  fRuredVarList->LoadFromStr(DecodeAlcText(text));
  BindGadgetVars(*fGadgetVarList, *fRuredVarList);
  return true;
}
