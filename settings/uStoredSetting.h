// uStoredSetting: TStoredSetting, one of the user settings that the main window writes back
// (EthernetAdapterID, AlwaysOnTop, Left, Top), with what this copy knows of
// it in the settings file.
//
// The file belongs to the person and to whoever set the panel up, not to this
// copy: a copy writes a value only when it changed the value itself (through
// the options dialog, or by moving the window) since it read or last wrote it,
// or when the value was missing at start and still is (the first run fills in
// what the panel used). A value merely read is never written back, so an edit
// made while the panel runs survives its restart; and a value that could not be
// read (a text where a number belongs) is never replaced by a default.
#pragma once

#include "platform/RegFile.h"

#include <string>

#include <utility>

template <class T>
class TStoredSetting {
public:
  explicit TStoredSetting(const char *AName) : fName(AName) {}

  const char *Name() const { return fName; }

  // At start: the value in effect after reading (the default when it was
  // missing or could not be read), and whether the file named it.
  void Take(T AValue, bool AExisted) {
    fKnown = std::move(AValue);
    fMissing = !AExisted;
    fRead = false;
  }
  // The value was read: it is what the file holds.
  void TakeRead(T AValue) {
    fKnown = std::move(AValue);
    fMissing = false;
    fRead = true;
  }
  // Where the value comes from outside the settings (the place the desktop
  // gives the window): settles it once that is known, unless it was read.
  void Settle(T AValue) {
    if (!fRead) fKnown = std::move(AValue);
  }

  // Whether ACurrent is to be written into the key AKeyPath of ADoc now.
  bool Due(const T &ACurrent, const TRegDocument &ADoc, const std::string &AKeyPath) const {
    return ACurrent != fKnown || (fMissing && !ADoc.FindValue(AKeyPath, fName));
  }
  // ACurrent is in the file now, written by this copy.
  void Written(T ACurrent) {
    fKnown = std::move(ACurrent);
    fMissing = false;
    fRead = true;
  }

private:
  const char *fName;
  T fKnown{};
  bool fMissing = true;
  bool fRead = false;
};
