// uSettings: TSettings, the one owner of the panel's settings file.
//
// Every part of the program that reads or writes the settings (the room
// session, the panel's captions, the window's place, the options dialog, the
// settings monitor, duradez-ctl) goes through one TSettings. It answers from
// the file as it was when last loaded (Reload), one value at a time, so that a
// mistake in one value leaves the others alone, and it writes back only what
// this copy of the program changed (uStoredSetting.h), in one edit of the file
// that keeps every other line, the encoding and the line ends as they are.
//
// An administrator may give values for every user of the machine, in files of
// the same format: duradez/machine.reg in each folder of $XDG_CONFIG_DIRS
// (/etc/xdg when unset; where several hold a value, the first folder's wins).
// Their key HKEY_LOCAL_MACHINE\Software\Vevidur\Duradez holds defaults,
// used where the user's file has no value; the key
// HKEY_LOCAL_MACHINE\Software\Policies\Vevidur\Duradez holds policies,
// which win over the user's file and are never written to it. The machine
// files are only read. Each value says where it came from (Source).
#pragma once

#include "model/uGadgetVars.h"
#include "model/uSettingsTemplate.h"
#include "platform/Registry.h"
#include "settings/uStoredSetting.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where a value in effect comes from.
enum TSettingSource : std::uint8_t { soNotSet, soUser, soMachineDefault, soPolicy };
// "not set", "user", "machine default", "policy".
const char *SettingSourceName(TSettingSource ASource);

// The machine's keys, as the machine files name them.
inline constexpr const char *MachineDefaultsKeyPath = "HKEY_LOCAL_MACHINE\\Software\\Vevidur\\Duradez";
inline constexpr const char *MachinePoliciesKeyPath = "HKEY_LOCAL_MACHINE\\Software\\Policies\\Vevidur\\Duradez";
// The machine files to read, in the order of $XDG_CONFIG_DIRS (absolute folders only).
std::vector<std::string> MachineSettingsFiles();

class TSettings {
public:
  // The current user's settings file, as HiveFilePath(rkCurrentUser) names it
  // when the file is loaded (a test or --settings may point it elsewhere first).
  TSettings();
  // A settings file of its own (duradez-ctl's target, tests), with the machine's files.
  explicit TSettings(std::string AFile);
  TSettings(const TSettings &) = delete;
  TSettings &operator=(const TSettings &) = delete;

  std::string File() const;

  // Takes the files as they are now: every read answers from this until the
  // next Reload. A file that is missing or cannot be read has no values; a
  // machine file that exists and cannot be read is reported once.
  void Reload();
  // Whether the settings key is there, in the user's file or as the machine's.
  bool KeyExists() const;
  // Whether the user's own file has the settings key.
  bool UserKeyExists() const;
  // The machine files that exist, and those of them that could not be read.
  const std::vector<std::string> &MachineFiles() const { return fMachineFiles; }
  const std::vector<std::string> &UnreadableMachineFiles() const { return fUnreadableMachineFiles; }
  // Creates the key when it is missing (a first start): false when it can
  // neither be found nor made. Reloads.
  bool CreateKey();

  // The lines of the user's file (or of the machine file AMachineFile) that
  // cannot be read (the program skips them), by line number from 1, at most AMost.
  std::map<int, std::string> UnreadableLines(std::size_t AMost, const std::string &AMachineFile = {}) const;

  // --- one value, as the file holds it ---
  // Whether a value is in effect (from any source).
  bool Exists(const std::string &AName) const;
  TSettingSource Source(const std::string &AName) const;
  // Set by policy: the user cannot change it, and the program never writes it.
  bool IsPolicy(const std::string &AName) const { return Source(AName) == soPolicy; }
  // Missing: nullopt. A value of another type throws ERegistryException
  // ("Invalid data type for 'Name'"): strings are REG_SZ or REG_EXPAND_SZ,
  // integers REG_DWORD.
  std::optional<std::string> Text(const std::string &AName) const;
  std::optional<std::int32_t> Integer(const std::string &AName) const;
  // The same, read on their own: a value that cannot be read is reported as a
  // warning in "duradez.settings" and counts as missing.
  std::optional<std::string> TextOnItsOwn(const std::string &AName) const;
  std::optional<std::int32_t> IntegerOnItsOwn(const std::string &AName) const;

  // --- typed views ---
  // The 28 role names by role index: the text where the value is there (an
  // empty value gives the empty name), "null" where it is missing or is no text.
  std::array<std::string, GadgetRoleCount> GadgetVarNames() const;
  // Caption AIndex of SettingsCaptions(): nullopt when the key is missing (the
  // caption keeps its designed text), else its text, empty where it is missing.
  // A caption that is no text throws ERegistryException.
  std::optional<std::string> Caption(std::size_t AIndex) const;

  // --- the values the program writes back: EthernetAdapterID, AlwaysOnTop, Left, Top ---
  // At start, after reading: the value in effect, and (for those read here)
  // whether it was read. The adapter's existence in the file is looked up here.
  void TakeAdapter(const std::string &AInEffect);
  void TakeAlwaysOnTop(bool AInEffect, bool ARead);
  void TakeLeft(int AInEffect, bool ARead);
  void TakeTop(int AInEffect, bool ARead);
  // Where the desktop put the window, once known: the place that only a move changes.
  void SettlePlace(int ALeft, int ATop);

  struct TUserValues {
    std::string Adapter;         // the adapter in effect (empty: the default one)
    std::string AdapterToStore;  // what to write for it: the configured one, else the one the link opened
    bool AlwaysOnTop = false;
    bool PlaceKnown = false;  // the windowing system tells window positions
    int Left = 0;
    int Top = 0;
  };
  // Writes those values that this copy changed since it read or last wrote
  // them, and those missing at start and still missing, in one edit; a missing
  // file is first laid down as the template. Never a value merely read.
  // Throws ERegistryException when the file cannot be written.
  void WriteUserValues(const TUserValues &AValues);
  // A missing settings file becomes the template: every value the panel reads,
  // each with a one-line comment, none set. Throws ERegistryException when it
  // cannot be written.
  void WriteTemplateIfMissing();

  // Edits the file as a whole (under the writers' lock, replaced atomically),
  // as the program's own change; reloads. Throws ERegistryException.
  void Edit(const std::function<void(TRegDocument &)> &AEdit);

  // Wraps every write of this object: the settings monitor takes what it left
  // as its new reference, so that the program's own writes do not restart it.
  using TWriteGuard = std::function<void(const std::function<void()> &AWrite)>;
  void SetWriteGuard(TWriteGuard AGuard) { fWriteGuard = std::move(AGuard); }

private:
  struct TFound {
    std::optional<TRegValue> Value;
    TSettingSource Source = soNotSet;
  };
  TFound Find(const std::string &AName) const;
  void Guarded(const std::function<void()> &AWrite);

  std::string fFile;  // empty: the current user's file, looked up at each load
  std::shared_ptr<const TRegDocument> fDoc;
  std::vector<std::string> fMachineFiles;
  std::vector<std::pair<std::string, std::shared_ptr<const TRegDocument>>> fMachineDocs;  // the readable ones
  std::vector<std::string> fUnreadableMachineFiles;
  TWriteGuard fWriteGuard;

  TStoredSetting<std::string> fStoredAdapter{"EthernetAdapterID"};
  TStoredSetting<bool> fStoredOnTop{"AlwaysOnTop"};
  TStoredSetting<int> fStoredLeft{"Left"};
  TStoredSetting<int> fStoredTop{"Top"};
};
