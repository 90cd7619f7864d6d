// The gadget bindings of the session: the 28 configured variable names,
// and the allocation read out of the controller that the names are bound to.
#include "room/uRoomSession.h"

#include "link/uCommunication.h"
#include "model/uZipFile.h"
#include "settings/uSettings.h"

#include <exception>
#include <memory>

void TRoomSession::ReadGadgetVarNames() {
  try {
    fSettings->CreateKey();
  } catch (const std::exception &e) {
    qCInfo(lcLifecycle) << "Cannot create the settings key:" << e.what();
  }
  // The key may be the machine's alone (a read-only user file, or none at all).
  if (!fSettings->KeyExists()) {
    // The rest of the panel indexes all 28 roles: keep the list complete.
    if (fGadgetVarList->Count() != GadgetRoleCount) {
      fGadgetVarList->Clear();
      for (int i = 0; i < GadgetRoleCount; ++i) fGadgetVarList->Add(std::make_unique<TGadgetVar>(GadgetNullName, -1));
    }
    return;
  }
  fGadgetVarList->Clear();
  for (const std::string &name : fSettings->GadgetVarNames())
    fGadgetVarList->Add(std::make_unique<TGadgetVar>(name, -1));
}

bool TRoomSession::LoadAlcData(const TKernelHeader *AKernelHead) {
  // No binding may point at a freed variable.
  fGadgetVarList->ClearRuredVarReferences();
  fRuredVarList->Clear();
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
