/*
 * Keeps an in-memory copy of the user's settings file and of each readable machine file listed by
 * MachineSettingsFiles, taken by Reload. Every read goes through Find, which checks policies in
 * the machine files first, then the user's file, then the machine defaults; Text and Integer then
 * check the value's type. Every write goes through Edit, which runs EditHiveFile inside the
 * optional write guard and then reloads, so later reads see what was written. WriteUserValues asks
 * the four TStoredSetting members which values are due, so the Take and Settle calls must come
 * before it.
 */
#include "settings/uSettings.h"

#include <QLoggingCategory>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// With QtWarningMsg as the threshold, the qCInfo message in GadgetVarNames is hidden unless the
// category is enabled.
Q_LOGGING_CATEGORY(lcSettingsOwner, "duradez.settings", QtWarningMsg)

ERegistryException WrongType(const std::string &AName) {
  return ERegistryException("Invalid data type for '" + AName + "'");
}

bool IsText(const TRegValue &AValue) { return AValue.Type == kRegSz || AValue.Type == kRegExpandSz; }

// A read on its own: a value that cannot be read is reported and counts as missing.
template <class T, class Read>
std::optional<T> OnItsOwn(const std::string &AName, Read ARead) {
  // Only ERegistryException is turned into a missing value; any other exception still reaches the
  // caller.
  try {
    return ARead();
  } catch (const ERegistryException &e) {
    qCWarning(lcSettingsOwner).noquote() << QStringLiteral("%1 is not used, it cannot be read: %2")
                                                .arg(QString::fromStdString(AName), QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

}  // namespace

const char *SettingSourceName(TSettingSource ASource) {
  switch (ASource) {
    case soNotSet: return "not set";
    case soUser: return "user";
    case soMachineDefault: return "machine default";
    case soPolicy: return "policy";
  }
  // Reached only for a value outside the four enumerators.
  return "not set";
}

// Example: XDG_CONFIG_DIRS "relative:/etc/xdg//:/opt" gives "/etc/xdg/duradez/machine.reg" and
// "/opt/duradez/machine.reg". An unset or empty variable falls back to "/etc/xdg".
std::vector<std::string> MachineSettingsFiles() {
  const char *dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string list = dirs && *dirs ? dirs : "/etc/xdg";
  std::vector<std::string> files;
  std::stringstream parts(list);
  std::string dir;
  while (std::getline(parts, dir, ':')) {
    // A relative folder would depend on where the program was started: the
    // base directory rules say to ignore it.
    if (dir.empty() || dir[0] != '/') continue;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    files.push_back(dir + "/duradez/machine.reg");
  }
  return files;
}

namespace {

// A machine file that cannot be read is reported once per process and version
// of the problem, not on every reload.
bool FirstReport(const std::string &AKey) {
  // The mutex and set are static because they are shared by every TSettings in the process. The
  // set only grows.
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> lock(mutex);
  // insert().second is true only the first time a key is seen, so a later Reload stays silent.
  return reported.insert(AKey).second;
}

}  // namespace

TSettings::TSettings() { Reload(); }

TSettings::TSettings(std::string AFile) : fFile(std::move(AFile)) { Reload(); }

// An empty fFile is resolved again on every call, so a path redirected before loading is honoured.
std::string TSettings::File() const { return fFile.empty() ? HiveFilePath(rkCurrentUser) : fFile; }

void TSettings::Reload() {
  const std::string file = File();
  // With no path there is an empty document, so every user lookup finds nothing.
  fDoc = file.empty() ? std::make_shared<const TRegDocument>() : LoadHive(file);
  fMachineFiles.clear();
  fMachineDocs.clear();
  fUnreadableMachineFiles.clear();
  for (const std::string &machine : MachineSettingsFiles()) {
    struct stat info {};
    // A file that stat cannot see is absent: it appears in neither list.
    if (::stat(machine.c_str(), &info) != 0) continue;
    fMachineFiles.push_back(machine);
    // A file that exists but is not a regular readable file is listed in both MachineFiles and
    // UnreadableMachineFiles, and it gets no document.
    if (!S_ISREG(info.st_mode) || ::access(machine.c_str(), R_OK) != 0) {
      // The panel runs on what it could read; the administrator learns why once.
      fUnreadableMachineFiles.push_back(machine);
      if (FirstReport(machine + ":unreadable"))
        qCWarning(lcSettingsOwner).noquote()
            << QStringLiteral("%1: the machine's settings file cannot be read; the panel runs without it")
                   .arg(QString::fromStdString(machine));
      continue;
    }
    // Lines that cannot be parsed are reported by the reader, once per version of the file.
    fMachineDocs.emplace_back(machine, LoadHive(machine));
  }
}

bool TSettings::UserKeyExists() const { return fDoc->KeyExists(SettingsKeyPath); }

bool TSettings::KeyExists() const {
  if (UserKeyExists()) return true;
  for (const auto &[file, doc] : fMachineDocs)
    if (doc->KeyExists(MachineDefaultsKeyPath) || doc->KeyExists(MachinePoliciesKeyPath)) return true;
  return false;
}

bool TSettings::CreateKey() {
  // Reloads first, so a key written meanwhile by another process is found and no edit is made.
  Reload();
  if (UserKeyExists()) return true;
  bool created = false;
  // A CreateKey that reports false still counts as success when the key is there afterwards.
  Edit([&](TRegDocument &ADoc) { created = ADoc.CreateKey(SettingsKeyPath) || ADoc.KeyExists(SettingsKeyPath); });
  return created && UserKeyExists();
}

std::map<int, std::string> TSettings::UnreadableLines(std::size_t AMost, const std::string &AMachineFile) const {
  std::map<int, std::string> lines;
  // An empty name selects the user's document. A name that is not among the readable machine files
  // leaves null, which gives an empty map.
  std::shared_ptr<const TRegDocument> doc = AMachineFile.empty() ? fDoc : nullptr;
  for (const auto &[file, machine] : fMachineDocs)
    if (file == AMachineFile) doc = machine;
  if (!doc) return lines;
  // Re-parses the loaded document's text so the callback sees the skipped lines. Only the first
  // AMost reported are kept, ordered by line number in the map.
  TRegDocument::Parse(doc->Serialize(), [&](int ALineNumber, const std::string &ALine) {
    if (lines.size() < AMost) lines[ALineNumber] = ALine;
  });
  return lines;
}

TSettings::TFound TSettings::Find(const std::string &AName) const {
  // Machine files are searched in XDG order, so within each tier the first folder holding the
  // value wins.
  for (const auto &[file, doc] : fMachineDocs)
    if (auto value = doc->FindValue(MachinePoliciesKeyPath, AName)) return {std::move(value), soPolicy};
  if (auto value = fDoc->FindValue(SettingsKeyPath, AName)) return {std::move(value), soUser};
  for (const auto &[file, doc] : fMachineDocs)
    if (auto value = doc->FindValue(MachineDefaultsKeyPath, AName)) return {std::move(value), soMachineDefault};
  return {};
}

bool TSettings::Exists(const std::string &AName) const { return Find(AName).Value.has_value(); }

TSettingSource TSettings::Source(const std::string &AName) const { return Find(AName).Source; }

std::optional<std::string> TSettings::Text(const std::string &AName) const {
  const std::optional<TRegValue> value = Find(AName).Value;
  if (!value) return std::nullopt;
  if (!IsText(*value)) throw WrongType(AName);
  return RegDataToText(value->Data);
}

std::optional<std::int32_t> TSettings::Integer(const std::string &AName) const {
  const std::optional<TRegValue> value = Find(AName).Value;
  if (!value) return std::nullopt;
  // A REG_SZ "5" is not converted: anything other than REG_DWORD data that RegDataToDword accepts
  // throws WrongType.
  const std::optional<std::uint32_t> n = value->Type == kRegDword ? RegDataToDword(value->Data) : std::nullopt;
  if (!n) throw WrongType(AName);
  // Values above 0x7FFFFFFF come back negative. For example 0xFFFFFFF8 gives -8, which matches how
  // WriteUserValues stores a negative Left or Top.
  return std::int32_t(*n);
}

std::optional<std::string> TSettings::TextOnItsOwn(const std::string &AName) const {
  return OnItsOwn<std::string>(AName, [&] { return Text(AName); });
}

std::optional<std::int32_t> TSettings::IntegerOnItsOwn(const std::string &AName) const {
  return OnItsOwn<std::int32_t>(AName, [&] { return Integer(AName); });
}

std::array<std::string, GadgetRoleCount> TSettings::GadgetVarNames() const {
  std::array<std::string, GadgetRoleCount> names;
  for (int i = 0; i < GadgetRoleCount; ++i) {
    try {
      // A missing value becomes GadgetNullName. An empty text stays empty.
      names[i] = Text(GadgetRoleNames[i]).value_or(GadgetNullName);
    } catch (const ERegistryException &e) {
      // A value that is not text cannot name a variable: the role stays as if
      // unconfigured. Not a warning: the panel shows the role as not set.
      qCInfo(lcSettingsOwner) << "Gadget variable name not readable:" << e.what();
      names[i] = GadgetNullName;
    }
  }
  return names;
}

std::optional<std::string> TSettings::Caption(std::size_t AIndex) const {
  if (!KeyExists()) return std::nullopt;
  // at() throws std::out_of_range for an index past SettingsCaptions().
  return Text(SettingsCaptions().at(AIndex).Name).value_or("");
}

// ---------------------------------------------------------------------------
// The values the program writes back

void TSettings::TakeAdapter(const std::string &AInEffect) {
  // Exists counts every source, so an adapter given only by a machine default is not treated as
  // missing.
  fStoredAdapter.Take(AInEffect, Exists(fStoredAdapter.Name()));
}

void TSettings::TakeAlwaysOnTop(bool AInEffect, bool ARead) {
  if (ARead)
    fStoredOnTop.TakeRead(AInEffect);
  else
    fStoredOnTop.Take(AInEffect, Exists(fStoredOnTop.Name()));
}

void TSettings::TakeLeft(int AInEffect, bool ARead) {
  if (ARead)
    fStoredLeft.TakeRead(AInEffect);
  else
    fStoredLeft.Take(AInEffect, Exists(fStoredLeft.Name()));
}

void TSettings::TakeTop(int AInEffect, bool ARead) {
  if (ARead)
    fStoredTop.TakeRead(AInEffect);
  else
    fStoredTop.Take(AInEffect, Exists(fStoredTop.Name()));
}

// Settle leaves a stored value alone when it was read from the file.
void TSettings::SettlePlace(int ALeft, int ATop) {
  fStoredLeft.Settle(ALeft);
  fStoredTop.Settle(ATop);
}

void TSettings::WriteUserValues(const TUserValues &AValues) {
  // Whether the file was missing is taken before the edit, because the edit creates it.
  const bool missing = !std::filesystem::exists(File());
  bool adapterDue = false, onTopDue = false, leftDue = false, topDue = false;
  // One edit for every value: the file is replaced once, and whoever watches it wakes once.
  // A value set by policy is the administrator's: it never enters the user's file.
  const bool adapterFree = !IsPolicy(fStoredAdapter.Name());
  // Policy status is taken from the documents loaded now, before Edit reloads them.
  const bool onTopFree = !IsPolicy(fStoredOnTop.Name());
  const bool leftFree = !IsPolicy(fStoredLeft.Name());
  const bool topFree = !IsPolicy(fStoredTop.Name());
  Edit([&](TRegDocument &ADoc) {
    // The template is laid down only when the file was missing and the document under the lock is
    // still empty, so a file written meanwhile is kept.
    if (missing && ADoc.Serialize().empty()) ADoc = TRegDocument::Parse(SettingsTemplateText());
    ADoc.CreateKey(SettingsKeyPath);
    adapterDue = adapterFree && fStoredAdapter.Due(AValues.Adapter, ADoc, SettingsKeyPath);
    if (adapterDue) ADoc.SetValue(SettingsKeyPath, TRegValue::Text(fStoredAdapter.Name(), AValues.AdapterToStore));
    onTopDue = onTopFree && fStoredOnTop.Due(AValues.AlwaysOnTop, ADoc, SettingsKeyPath);
    if (onTopDue) ADoc.SetValue(SettingsKeyPath, TRegValue::Dword(fStoredOnTop.Name(), AValues.AlwaysOnTop ? 1 : 0));
    // Without a known position, Left and Top are never written.
    leftDue = leftFree && AValues.PlaceKnown && fStoredLeft.Due(AValues.Left, ADoc, SettingsKeyPath);
    // The cast keeps the bit pattern: Left -8 is stored as dword fffffff8.
    if (leftDue) ADoc.SetValue(SettingsKeyPath, TRegValue::Dword(fStoredLeft.Name(), std::uint32_t(AValues.Left)));
    topDue = topFree && AValues.PlaceKnown && fStoredTop.Due(AValues.Top, ADoc, SettingsKeyPath);
    if (topDue) ADoc.SetValue(SettingsKeyPath, TRegValue::Dword(fStoredTop.Name(), std::uint32_t(AValues.Top)));
  });
  // Written is recorded only after Edit returns. If Edit throws, nothing is marked, so the next
  // call tries again.
  if (adapterDue) fStoredAdapter.Written(AValues.Adapter);
  if (onTopDue) fStoredOnTop.Written(AValues.AlwaysOnTop);
  if (leftDue) fStoredLeft.Written(AValues.Left);
  if (topDue) fStoredTop.Written(AValues.Top);
}

void TSettings::WriteTemplateIfMissing() {
  const std::string path = File();
  // This unlocked check is only a shortcut; the lambda checks again under the writers' lock.
  if (path.empty() || std::filesystem::exists(path)) return;
  // Under the writers' lock the file may have come meanwhile: only an empty one takes the template.
  Edit([](TRegDocument &ADoc) {
    if (ADoc.Serialize().empty()) ADoc = TRegDocument::Parse(SettingsTemplateText());
  });
}

void TSettings::Edit(const std::function<void(TRegDocument &)> &AEdit) {
  const std::string path = File();
  // A TSettings with no resolvable file cannot be written to.
  if (path.empty()) throw ERegistryException("No settings file");
  Guarded([&] { EditHiveFile(path, AEdit); });
  // Reload runs only when the write succeeded, because an exception from the guarded write skips
  // it.
  Reload();
}

void TSettings::Guarded(const std::function<void()> &AWrite) {
  // The guard is handed the write and decides when it runs. With no guard set, the write runs
  // directly.
  if (fWriteGuard)
    fWriteGuard(AWrite);
  else
    AWrite();
}
