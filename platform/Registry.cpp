#include "platform/Registry.h"

#include <QLoggingCategory>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <set>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lcSettings, "duradez.settings", QtWarningMsg)
}

namespace {

std::mutex gHookMutex;
TRegistryLog gLog;
std::function<void()> gBeforeRename;

void LogBadLine(const std::string &file, int lineNumber, const std::string &line) {
  TRegistryLog log;
  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    log = gLog;
  }
  if (log) {
    log(file, lineNumber, line);
    return;
  }
  qCWarning(lcSettings).noquote() << QStringLiteral("%1:%2: line skipped, it cannot be read: %3")
                                         .arg(QString::fromStdString(file))
                                         .arg(lineNumber)
                                         .arg(QString::fromStdString(line));
}

std::string HomeFolder() {
  const char *home = std::getenv("HOME");
  if (home && *home) return home;
  if (passwd *pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

struct TFd {
  int Fd = -1;
  explicit TFd(int fd) : Fd(fd) {}
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
  TFd(const TFd &) = delete;
  TFd &operator=(const TFd &) = delete;
};

[[noreturn]] void ThrowErrno(const std::string &what) { throw std::system_error(errno, std::generic_category(), what); }

enum TReadResult { rrOk, rrFailed, rrTooLarge };

// Reads a whole regular file of at most RegMaxHiveSize bytes. The limit is
// checked on what is read, not on what fstat said, as the file may grow meanwhile.
TReadResult ReadWholeFile(int fd, std::string &out) {
  out.clear();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return rrFailed;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return rrFailed;
  }
  if (std::uint64_t(st.st_size) > RegMaxHiveSize) return rrTooLarge;
  out.reserve(std::size_t(st.st_size));  // a big hive without growing twice its size
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return rrFailed;
    if (n == 0) return rrOk;
    if (out.size() + std::size_t(n) > RegMaxHiveSize) return rrTooLarge;
    out.append(buf, std::size_t(n));
  }
}

// Opens a hive for reading without blocking on a pipe that has no writer.
int OpenForReading(const std::string &path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }

// The parsed hives, shared by every TRegistry of the process and parsed again
// only when the file's bytes changed, so that a bad line is reported once per
// version. The bytes themselves are compared: two quick writes of the same size
// can leave inode, size and modification time all equal.
struct TCachedHive {
  bool Valid = false;
  std::shared_ptr<const std::string> Bytes;
  std::shared_ptr<const TRegDocument> Doc;
};

// Whether a regular file holds exactly bytes. Compared as it is read, in small
// pieces: every read of a setting reads the file, and a big one must not be
// copied whole each time only to find that it is the same.
bool FileHolds(int fd, const std::string &bytes) {
  char buf[65536];
  std::size_t at = 0;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return at == bytes.size();
    if (std::size_t(n) > bytes.size() - at || std::memcmp(buf, bytes.data() + at, std::size_t(n)) != 0) return false;
    at += std::size_t(n);
  }
}
std::mutex gCacheMutex;
std::map<std::string, TCachedHive> gCache;

}  // namespace

std::shared_ptr<const TRegDocument> LoadHive(const std::string &path) {
  static const auto empty = std::make_shared<const TRegDocument>();
  if (path.empty()) return empty;
  TFd fd(OpenForReading(path));
  struct stat st {};
  if (fd.Fd < 0 || ::fstat(fd.Fd, &st) != 0) {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    gCache.erase(path);
    return empty;
  }
  if (S_ISREG(st.st_mode)) {
    std::shared_ptr<const std::string> cachedBytes;
    std::shared_ptr<const TRegDocument> cachedDoc;
    {
      std::lock_guard<std::mutex> lock(gCacheMutex);
      if (auto it = gCache.find(path); it != gCache.end() && it->second.Valid && it->second.Doc) {
        cachedBytes = it->second.Bytes;
        cachedDoc = it->second.Doc;
      }
    }
    if (cachedBytes && std::uint64_t(st.st_size) == cachedBytes->size()) {
      if (FileHolds(fd.Fd, *cachedBytes)) return cachedDoc;
      if (::lseek(fd.Fd, 0, SEEK_SET) != 0) return empty;  // tried again on the next read
    }
  }
  std::string bytes;
  const TReadResult read = ReadWholeFile(fd.Fd, bytes);
  if (read == rrFailed && S_ISREG(st.st_mode)) return empty;  // tried again on the next read
  std::lock_guard<std::mutex> lock(gCacheMutex);
  TCachedHive &c = gCache[path];
  if (c.Valid && c.Doc && c.Bytes && *c.Bytes == bytes) return c.Doc;
  if (read == rrOk) {
    int badLines = 0;
    c.Doc = std::make_shared<const TRegDocument>(TRegDocument::Parse(bytes, [&](int n, const std::string &line) {
      if (++badLines <= RegMaxReportedBadLines) LogBadLine(path, n, line);
    }));
    if (badLines > RegMaxReportedBadLines)
      qCWarning(lcSettings).noquote() << QStringLiteral("%1: %2 more lines skipped, they cannot be read")
                                             .arg(QString::fromStdString(path))
                                             .arg(badLines - RegMaxReportedBadLines);
  } else {
    // Reported once for this version of the file; until it changes it reads as empty.
    qCWarning(lcSettings).noquote()
        << (read == rrTooLarge ? QStringLiteral("%1: the settings file is larger than %2 bytes and is not read")
                                     .arg(QString::fromStdString(path))
                                     .arg(RegMaxHiveSize)
                               : QStringLiteral("%1: the settings file cannot be read: %2")
                                     .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(errno))));
    c.Doc = empty;
  }
  // A file too large to read is remembered by what was read of it, so that it
  // is reported once and not on every read.
  c.Valid = true;
  c.Bytes = std::make_shared<const std::string>(std::move(bytes));
  return c.Doc;
}

namespace {

void MakeFolders(const std::string &dir) {
  if (dir.empty()) return;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return;
  std::size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeFolders(dir.substr(0, slash));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) ThrowErrno("Cannot create " + dir);
}

std::string FolderOf(const std::string &path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void WriteAll(int fd, const std::string &bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ThrowErrno("Cannot write the settings");
    done += std::size_t(n);
  }
}

// Temporary files of writers that died before their rename. Only called
// while holding the lock, so no live writer owns one of them.
void RemoveStaleTemporaries(const std::string &dir, const std::string &prefix) {
  DIR *d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent *e = ::readdir(d))
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) ::unlink((dir + "/" + e->d_name).c_str());
  ::closedir(d);
}

// The file a write goes to: the hive, or where its link points, link after
// link, also when no file is there yet, so that the rename replaces the file
// and never the administrator's link. linked tells whether a link was followed.
std::string WriteTarget(const std::string &hive, bool &linked) {
  std::string path = hive;
  linked = false;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      ThrowErrno("Cannot read the settings");
    }
    if (!S_ISLNK(st.st_mode)) return path;
    if (hops == 40) {
      errno = ELOOP;
      ThrowErrno("Cannot follow the settings file's link");
    }
    std::string to(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n < 0) ThrowErrno("Cannot follow the settings file's link");
    if (std::size_t(n) >= to.size()) {
      errno = ENAMETOOLONG;
      ThrowErrno("Cannot follow the settings file's link");
    }
    to.resize(std::size_t(n));
    path = !to.empty() && to[0] == '/' ? to : FolderOf(path) + "/" + to;
    linked = true;
  }
}

std::mutex gReadOnlyMutex;
std::set<std::string> gReadOnlyReported;  // read-only hives, reported once each

// A hive its owner may not write, or this user may not (root may write any
// file, so the owner's write bit decides): the administrator made it so.
bool IsReadOnly(const std::string &path, mode_t mode) {
  return !(mode & S_IWUSR) || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

[[noreturn]] void RefuseReadOnly(const std::string &hive) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(gReadOnlyMutex);
    first = gReadOnlyReported.insert(hive).second;
  }
  if (first)
    qCWarning(lcSettings).noquote()
        << QStringLiteral("%1: the settings file is read-only; changes to the settings are not written to it")
               .arg(QString::fromStdString(hive));
  throw ERegistryReadOnly("The settings file " + hive + " is read-only: nothing was written");
}

// Takes the lock, waiting RegLockPatience at most for whoever holds it.
void Lock(int fd, const std::string &lockFile) {
  const auto giveUp = std::chrono::steady_clock::now() + RegLockPatience;
  for (std::chrono::milliseconds step{2};; step = std::min(step * 2, std::chrono::milliseconds(100))) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) ThrowErrno("Cannot lock the settings");
    if (std::chrono::steady_clock::now() >= giveUp) {
      const std::string reason = "Another program holds the settings lock " + lockFile + ": nothing was written";
      qCWarning(lcSettings).noquote() << QString::fromStdString(reason);
      throw ERegistryException(reason);
    }
    std::this_thread::sleep_for(step);
  }
}

// Lock, re-read, edit, write a temporary file, sync, rename over the hive.
void EditHive(const std::string &hive, const std::function<void(TRegDocument &)> &edit) {
  bool linked = false;
  const std::string target = WriteTarget(hive, linked);
  const std::string dir = FolderOf(target);
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && IsReadOnly(target, st.st_mode)) RefuseReadOnly(hive);
  if (!linked) {
    MakeFolders(dir);
  } else if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    // A link into a share that is not mounted: its folder is not ours to make.
    throw ERegistryException("The settings file " + hive + " is a link to " + target +
                             ", whose folder is not there: nothing was written");
  }

  const std::string lockFile = target + ".lock";
  TFd lock(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.Fd < 0) ThrowErrno("Cannot open the settings lock");
  Lock(lock.Fd, lockFile);

  std::string tempPrefix = NameOf(target) + ".tmp-";
  RemoveStaleTemporaries(dir, tempPrefix);

  std::string old;
  mode_t mode = 0600;
  {
    TFd in(OpenForReading(target));
    if (in.Fd >= 0) {
      if (::fstat(in.Fd, &st) == 0) {
        mode = st.st_mode & 07777;
        if (S_ISREG(st.st_mode) && IsReadOnly(target, st.st_mode)) RefuseReadOnly(hive);
      }
      // A file that cannot be read whole is not replaced by our partial view of it.
      switch (ReadWholeFile(in.Fd, old)) {
        case rrOk: break;
        case rrTooLarge: errno = EFBIG; ThrowErrno("The settings file is too large");
        case rrFailed: ThrowErrno("Cannot read the settings");
      }
    } else if (errno != ENOENT) {
      ThrowErrno("Cannot read the settings");
    }
  }
  TRegDocument doc = TRegDocument::Parse(old);
  edit(doc);
  std::string out = doc.Serialize();
  if (out == old) return;  // nothing changed: leave the file (and its watchers) alone, or unmade

  std::string temp = dir + "/" + tempPrefix + "XXXXXX";
  TFd tmp(::mkostemp(temp.data(), O_CLOEXEC));
  if (tmp.Fd < 0) ThrowErrno("Cannot create a temporary settings file");
  try {
    if (::fchmod(tmp.Fd, mode) != 0) ThrowErrno("Cannot set the settings file's mode");
    WriteAll(tmp.Fd, out);
    if (::fsync(tmp.Fd) != 0) ThrowErrno("Cannot sync the settings");
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> guard(gHookMutex);
      hook = gBeforeRename;
    }
    if (hook) hook();
    if (::rename(temp.c_str(), target.c_str()) != 0) ThrowErrno("Cannot replace the settings file");
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  TFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.Fd >= 0) ::fsync(dirFd.Fd);  // the rename itself must reach the disk
  // Written: should it become read-only again, that is reported again.
  std::lock_guard<std::mutex> guard(gReadOnlyMutex);
  gReadOnlyReported.erase(hive);
}

std::string NameFailed(const char *what, const std::string &name) { return std::string(what) + " '" + name + "'"; }

}  // namespace

void EditHiveFile(const std::string &path, const std::function<void(TRegDocument &)> &edit) {
  try {
    EditHive(path, edit);
  } catch (const std::system_error &e) {
    throw ERegistryException(e.what());
  }
}

std::string RootKeyName(TRootKey root) {
  switch (root) {
    case rkClassesRoot: return "HKEY_CLASSES_ROOT";
    case rkCurrentUser: return "HKEY_CURRENT_USER";
    case rkLocalMachine: return "HKEY_LOCAL_MACHINE";
    case rkUsers: return "HKEY_USERS";
  }
  return {};
}

std::string HiveFilePath(TRootKey root) {
  if (root == rkLocalMachine) return "/etc/xdg/duradez/machine.reg";
  if (root != rkCurrentUser) return {};
  if (const char *file = std::getenv("DURADEZ_REGISTRY"); file && *file) return file;
  const char *config = std::getenv("XDG_CONFIG_HOME");
  std::string base = config && config[0] == '/' ? std::string(config) : HomeFolder() + "/.config";
  return base + "/duradez/user.reg";
}

bool HiveIsReadOnly(TRootKey root) { return root != rkCurrentUser; }

TKeySnapshot SnapshotKey(TRootKey root, const std::string &keyPath) {
  TKeySnapshot snap;
  std::string file = HiveFilePath(root);
  if (file.empty()) return snap;
  auto doc = LoadHive(file);
  std::string full = RegNormalKeyPath(RootKeyName(root) + "\\" + keyPath);
  snap.Exists = doc->KeyExists(full);
  if (snap.Exists) {
    snap.Values = doc->Values(full);
    snap.SubKeys = doc->SubKeyNames(full);
  }
  return snap;
}

void SetRegistryLog(TRegistryLog log) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  gLog = std::move(log);
}

void SetRegistryBeforeRenameHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  gBeforeRename = std::move(hook);
}

TRegistry::TRegistry(TRootKey root) : fRootKey(root) {}

void TRegistry::SetRootKey(TRootKey root) {
  CloseKey();
  fRootKey = root;
}

std::string TRegistry::Resolve(const std::string &key) const {
  std::string path = key;
  if (!(key.size() && key[0] == '\\') && fKeyOpen && !fCurrentPath.empty()) path = fCurrentPath + "\\" + key;
  // Normalise as if the root were the first component, then take it off again.
  std::string normal = RegNormalKeyPath("R\\" + path);
  return normal.size() > 2 ? normal.substr(2) : std::string();
}

std::string TRegistry::FullKey(const std::string &path) const {
  return path.empty() ? RootKeyName(fRootKey) : RootKeyName(fRootKey) + "\\" + path;
}

bool TRegistry::OpenKey(const std::string &key, bool canCreate) {
  std::string file = HiveFile();
  if (file.empty()) return false;
  std::string path = Resolve(key);
  if (!LoadHive(file)->KeyExists(FullKey(path))) {
    if (!canCreate || HiveIsReadOnly(fRootKey) || !RegNameIsWritable(path)) return false;
    try {
      bool created = false;
      EditHive(file, [&](TRegDocument &doc) { created = doc.CreateKey(FullKey(path)); });
      if (!created) return false;
    } catch (const ERegistryReadOnly &) {
      return false;  // reported once, when it was first met
    } catch (const std::exception &e) {
      qCWarning(lcSettings) << "Cannot create the key" << QString::fromStdString(path) << e.what();
      return false;
    }
  }
  fCurrentPath = path;
  fKeyOpen = true;
  fReadOnly = HiveIsReadOnly(fRootKey);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string &key) {
  std::string file = HiveFile();
  if (file.empty()) return false;
  std::string path = Resolve(key);
  if (!LoadHive(file)->KeyExists(FullKey(path))) return false;
  fCurrentPath = path;
  fKeyOpen = true;
  fReadOnly = true;
  return true;
}

void TRegistry::CloseKey() {
  fCurrentPath.clear();
  fKeyOpen = false;
  fReadOnly = false;
}

bool TRegistry::KeyExists(const std::string &key) const {
  std::string file = HiveFile();
  return !file.empty() && LoadHive(file)->KeyExists(FullKey(Resolve(key)));
}

bool TRegistry::DeleteKey(const std::string &key) {
  std::string path = Resolve(key);
  if (HiveIsReadOnly(fRootKey) || path.empty()) return false;
  bool deleted = false;
  try {
    EditHive(HiveFile(), [&](TRegDocument &doc) { deleted = doc.DeleteKey(FullKey(path)); });
  } catch (const ERegistryReadOnly &) {
    return false;  // reported once, when it was first met
  } catch (const std::exception &e) {
    qCWarning(lcSettings) << "Cannot delete the key" << QString::fromStdString(path) << e.what();
    return false;
  }
  return deleted;
}

bool TRegistry::ValueExists(const std::string &name) const {
  return fKeyOpen && LoadHive(HiveFile())->FindValue(FullKey(fCurrentPath), name).has_value();
}

TRegValue TRegistry::Value(const std::string &name) const {
  if (fKeyOpen) {
    auto doc = LoadHive(HiveFile());
    if (std::optional<TRegValue> v = doc->FindValue(FullKey(fCurrentPath), name)) return *std::move(v);
  }
  throw ERegistryException(NameFailed("Failed to get data for", name));
}

TRegDataType TRegistry::GetDataType(const std::string &name) const {
  if (!ValueExists(name)) return rdUnknown;
  switch (Value(name).Type) {
    case kRegSz: return rdString;
    case kRegExpandSz: return rdExpandString;
    case kRegDword: return rdInteger;
    case kRegBinary: return rdBinary;
    default: return rdUnknown;
  }
}

std::string TRegistry::ReadString(const std::string &name) const {
  TRegValue v = Value(name);
  if (v.Type != kRegSz && v.Type != kRegExpandSz) throw ERegistryException(NameFailed("Invalid data type for", name));
  return RegDataToText(v.Data);
}

std::int32_t TRegistry::ReadInteger(const std::string &name) const {
  TRegValue v = Value(name);
  const std::optional<std::uint32_t> n = v.Type == kRegDword ? RegDataToDword(v.Data) : std::nullopt;
  if (!n) throw ERegistryException(NameFailed("Invalid data type for", name));
  return std::int32_t(*n);
}

TRegBytes TRegistry::ReadBinaryData(const std::string &name) const {
  TRegValue v = Value(name);
  if (v.Type == kRegSz || v.Type == kRegExpandSz || v.Type == kRegDword)
    throw ERegistryException(NameFailed("Invalid data type for", name));
  return v.Data;
}

void TRegistry::Write(const TRegValue &value) {
  if (!fKeyOpen || fReadOnly || HiveIsReadOnly(fRootKey) || !RegNameIsWritable(value.Name))
    throw ERegistryException(NameFailed("Failed to set data for", value.Name));
  bool written = false;
  try {
    EditHive(HiveFile(), [&](TRegDocument &doc) { written = doc.SetValue(FullKey(fCurrentPath), value); });
  } catch (const ERegistryReadOnly &e) {
    throw ERegistryReadOnly(NameFailed("Failed to set data for", value.Name) + ": " + e.what());
  } catch (const ERegistryException &e) {
    throw ERegistryException(NameFailed("Failed to set data for", value.Name) + ": " + e.what());
  } catch (const std::system_error &e) {
    qCWarning(lcSettings) << "Cannot write" << QString::fromStdString(value.Name) << e.what();
    throw ERegistryException(NameFailed("Failed to set data for", value.Name));
  }
  if (!written) throw ERegistryException(NameFailed("Failed to set data for", value.Name));
}

void TRegistry::WriteString(const std::string &name, const std::string &value) {
  Write(TRegValue::Text(name, value, kRegSz));
}

void TRegistry::WriteExpandString(const std::string &name, const std::string &value) {
  Write(TRegValue::Text(name, value, kRegExpandSz));
}

void TRegistry::WriteInteger(const std::string &name, std::int32_t value) {
  Write(TRegValue::Dword(name, std::uint32_t(value)));
}

void TRegistry::WriteBinaryData(const std::string &name, const TRegBytes &value) {
  Write(TRegValue::Binary(name, value));
}

bool TRegistry::DeleteValue(const std::string &name) {
  if (!fKeyOpen || fReadOnly || HiveIsReadOnly(fRootKey)) return false;
  bool deleted = false;
  try {
    EditHive(HiveFile(), [&](TRegDocument &doc) { deleted = doc.DeleteValue(FullKey(fCurrentPath), name); });
  } catch (const ERegistryReadOnly &) {
    return false;  // reported once, when it was first met
  } catch (const std::exception &e) {
    qCWarning(lcSettings) << "Cannot delete" << QString::fromStdString(name) << e.what();
    return false;
  }
  return deleted;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  if (!fKeyOpen) return {};
  return LoadHive(HiveFile())->SubKeyNames(FullKey(fCurrentPath));
}

std::vector<std::string> TRegistry::GetValueNames() const {
  std::vector<std::string> names;
  if (!fKeyOpen) return names;
  for (const TRegValue &v : LoadHive(HiveFile())->Values(FullKey(fCurrentPath))) names.push_back(v.Name);
  return names;
}
