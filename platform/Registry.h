// The settings store: registry keys and values kept in hive files written in
// the registry export text format, so that an administrator can read and
// edit them with any editor or drop in an export made elsewhere.
//
// HKEY_CURRENT_USER is the file named by DURADEZ_REGISTRY, else
// ${XDG_CONFIG_HOME:-~/.config}/duradez/user.reg. HKEY_LOCAL_MACHINE is the
// read-only /etc/xdg/duradez/machine.reg. The other roots cannot be opened.
//
// Writers serialise on an flock'ed lock file beside the hive, re-read it,
// change only the lines of what they write and replace the file atomically
// (temporary file, fsync, rename), so concurrent writers lose nothing and a
// crash leaves the old or the new file, whole. Readers need no lock.
//
// What an administrator sets up is kept: a hive that is a symbolic link is
// written through the link (to where it points, also when no file is there
// yet), never replaced by a file; a hive without its owner's write bit is
// read-only, for root too, and is not written at all.
#pragma once

#include "platform/RegFile.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The largest hive file that is read. The panel's own key holds a few kilobytes;
// an administrator may drop in an export of a whole user hive, which runs to a
// few megabytes. A bigger file, or one that is no regular file (a device, a pipe),
// is not read: its settings count as missing and writes to it are refused.
inline constexpr std::size_t RegMaxHiveSize = std::size_t{16} << 20;
// Unreadable lines reported per version of a hive file; the rest are counted in
// one further warning.
inline constexpr int RegMaxReportedBadLines = 100;
// How long a writer waits for the lock that another writer (or any program
// that took it) holds, before it gives its write up. Writes run on the
// window's thread, at exit too: they must never wait without end.
inline constexpr std::chrono::milliseconds RegLockPatience{3000};

enum TRootKey : std::uint8_t { rkClassesRoot = 0, rkCurrentUser = 1, rkLocalMachine = 2, rkUsers = 3 };

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// Raised by reads of a missing value or of a value of another type, and by
// writes that cannot be done; the message names the value.
class ERegistryException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
// Raised by writes to a hive that is read-only (no owner write bit, or not
// writable by this user). The store reports such a hive once, as a warning in
// "duradez.settings", not on every write.
class ERegistryReadOnly : public ERegistryException {
public:
  using ERegistryException::ERegistryException;
};

// "HKEY_CURRENT_USER" etc.
std::string RootKeyName(TRootKey root);
// The hive file of a root; empty when the root has none.
std::string HiveFilePath(TRootKey root);
bool HiveIsReadOnly(TRootKey root);

// A key's own values (with types and data, in file order) and the names of
// its direct subkeys: what a change monitor compares.
struct TKeySnapshot {
  bool Exists = false;
  std::vector<TRegValue> Values;
  std::vector<std::string> SubKeys;
  bool operator==(const TKeySnapshot &) const = default;
};
// keyPath is relative to the root, with or without leading/trailing backslash.
TKeySnapshot SnapshotKey(TRootKey root, const std::string &keyPath);

// The hive file at path, parsed, as every reader of the settings store sees it:
// empty when the file is missing, no regular file (a pipe is not waited on), or
// larger than RegMaxHiveSize. The parse is shared, and repeated only when the
// file's bytes changed.
std::shared_ptr<const TRegDocument> LoadHive(const std::string &path);

// Lines of a hive file that cannot be read are skipped and reported here
// (file, line number from 1, the line). By default they go to the Qt logging
// category "duradez.settings" as warnings. An empty function restores that.
using TRegistryLog = std::function<void(const std::string &file, int lineNumber, const std::string &line)>;
void SetRegistryLog(TRegistryLog log);

// For tests: called after the new file is written and synced, before it
// replaces the hive (a crash there must leave the old hive whole).
void SetRegistryBeforeRenameHook(std::function<void()> hook);

// Edits a hive file as a whole, the way every writer does: under its lock,
// on the file as it is now, replaced atomically; a file that does not exist is
// created (with its folders, unless it is reached through a link). Throws
// ERegistryException when that fails, and nothing is written: when the lock
// is not had within RegLockPatience, when the link leads to a folder that is
// not there, and ERegistryReadOnly for a read-only hive.
void EditHiveFile(const std::string &path, const std::function<void(TRegDocument &)> &edit);

class TRegistry {
public:
  explicit TRegistry(TRootKey root = rkCurrentUser);

  TRootKey RootKey() const { return fRootKey; }
  void SetRootKey(TRootKey root);  // closes the open key
  // The open key's path below the root, without leading backslash; empty at the root.
  const std::string &CurrentPath() const { return fCurrentPath; }
  bool KeyOpen() const { return fKeyOpen; }

  // A path with a leading backslash starts at the root, any other one at the
  // open key. canCreate creates the key and its parents when missing.
  bool OpenKey(const std::string &key, bool canCreate);
  bool OpenKeyReadOnly(const std::string &key);
  void CloseKey();
  bool KeyExists(const std::string &key) const;
  bool DeleteKey(const std::string &key);

  // Values of the open key. Reads throw ERegistryException when the value is
  // missing or of another type: strings are REG_SZ or REG_EXPAND_SZ,
  // integers REG_DWORD.
  bool ValueExists(const std::string &name) const;
  TRegDataType GetDataType(const std::string &name) const;
  std::string ReadString(const std::string &name) const;
  std::int32_t ReadInteger(const std::string &name) const;
  bool ReadBool(const std::string &name) const { return ReadInteger(name) != 0; }
  TRegBytes ReadBinaryData(const std::string &name) const;

  void WriteString(const std::string &name, const std::string &value);
  void WriteExpandString(const std::string &name, const std::string &value);
  void WriteInteger(const std::string &name, std::int32_t value);
  void WriteBool(const std::string &name, bool value) { WriteInteger(name, value ? 1 : 0); }
  void WriteBinaryData(const std::string &name, const TRegBytes &value);
  bool DeleteValue(const std::string &name);

  std::vector<std::string> GetKeyNames() const;    // direct subkeys of the open key
  std::vector<std::string> GetValueNames() const;  // "" is the default value

  std::string HiveFile() const { return HiveFilePath(fRootKey); }

private:
  std::string Resolve(const std::string &key) const;  // below the root
  std::string FullKey(const std::string &path) const;
  TRegValue Value(const std::string &name) const;
  void Write(const TRegValue &value);

  TRootKey fRootKey;
  std::string fCurrentPath;
  bool fKeyOpen = false;
  bool fReadOnly = false;
};
