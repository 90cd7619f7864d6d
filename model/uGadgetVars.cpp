/*
 * Checks gadget variable names, keeps the gadget variables in a list that owns them, and binds
 * each one to a controller variable. BindGadgetVars links by name, and SetRuredVar passes the
 * gadget's array index on to the controller variable it gets.
 */
#include "model/uGadgetVars.h"

#include <utility>

namespace {

inline bool IsAsciiLetterOrUnderscore(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsValidGadgetVarName(const std::string &AName) {
  // A name has 2 to 32 characters, begins with an ASCII letter or underscore, and continues with
  // letters, digits or underscores: "L0" passes, "0L" and "x" fail.
  if (AName.size() < 2 || AName.size() > 32) return false;
  if (!IsAsciiLetterOrUnderscore(AName[0])) return false;
  for (std::size_t i = 1; i < AName.size(); ++i)
    if (!IsAsciiLetterOrUnderscore(AName[i]) && !IsAsciiDigit(AName[i])) return false;
  return true;
}

// Validity is judged on fName, since the move leaves AName unspecified.
TGadgetVar::TGadgetVar(std::string AName, std::int32_t AArrayIndex)
    : fName(std::move(AName)), fArrayIndex(AArrayIndex), fIsNameValid(IsValidGadgetVarName(fName)) {}

void TGadgetVar::SetRuredVar(TRuredVar *V) {
  fRuredVar = V;
  // Only an array gadget writes its index into the controller variable.
  if (V != nullptr && IsArray()) V->SetArrayIndex(fArrayIndex);
}

int TGadgetVarList::Add(std::unique_ptr<TGadgetVar> AItem) {
  if (!AItem) return -1;
  fItems.push_back(std::move(AItem));
  return static_cast<int>(fItems.size()) - 1;
}

TGadgetVar *TGadgetVarList::Items(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return nullptr;
  return fItems[static_cast<std::size_t>(AIndex)].get();
}

int TGadgetVarList::IndexOf(const TGadgetVar *AItem) const {
  for (std::size_t i = 0; i < fItems.size(); ++i)
    if (fItems[i].get() == AItem) return static_cast<int>(i);
  return -1;
}

// Gives ownership back to the caller; an item not in the list yields null.
std::unique_ptr<TGadgetVar> TGadgetVarList::Remove(const TGadgetVar *AItem) {
  const int i = IndexOf(AItem);
  if (i < 0 || AItem == nullptr) return nullptr;
  std::unique_ptr<TGadgetVar> item = std::move(fItems[static_cast<std::size_t>(i)]);
  fItems.erase(fItems.begin() + i);
  return item;
}

void TGadgetVarList::Clear() {
  while (!fItems.empty()) fItems.pop_back();
}

void TGadgetVarList::ClearRuredVarReferences() {
  for (auto &item : fItems) item->ClearRuredVar();
}

void BindGadgetVars(TGadgetVarList &AGadgets, const TRuredVarList &AVars) {
  for (int v = 0; v < AVars.Count(); ++v) {
    TRuredVar *var = AVars.Items(v);
    for (int g = 0; g < AGadgets.Count(); ++g) {
      TGadgetVar *gadget = AGadgets.Items(g);
      // Index 3 needs ArrayCount of at least 4. When several variables match, the last one in
      // AVars wins.
      if (var->Name() == gadget->Name() && var->ArrayCount() > gadget->ArrayIndex() && var->Scope() == vsGlobal)
        gadget->SetRuredVar(var);
    }
  }
}
