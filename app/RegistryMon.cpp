#include "app/RegistryMon.h"

#include "platform/RegFile.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <mutex>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

// Runs the workers' reports on the main thread.
class TReportRelay : public QObject {
  Q_OBJECT
public:
  Q_INVOKABLE void Deliver();
};

namespace {

Q_LOGGING_CATEGORY(lcRegMon, "duradez.regmon", QtWarningMsg)

// Reports on their way to the main thread; the relay there runs them.
std::mutex gReportsMutex;
std::deque<std::shared_ptr<TMonitorThread>> gReports;
TReportRelay *gRelay = nullptr;  // made on the main thread before the first worker starts

std::atomic<int> gLiveWorkers{0};
std::atomic<int> gWakes{0};
std::atomic<int> gHandOvers{0};

// What a writer of the hive does to its folder: replace the file by rename,
// rewrite it in place (seen when the writer closes it), create or delete it.
// Partial writes (IN_MODIFY) are not watched: the content is read once the
// writer is done. The folder itself going away ends the watch.
constexpr std::uint32_t kWatchMask =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::string FolderOf(const std::string &APath) {
  std::size_t slash = APath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : APath.substr(0, slash);
}

std::string NameOf(const std::string &APath) {
  std::size_t slash = APath.find_last_of('/');
  return slash == std::string::npos ? APath : APath.substr(slash + 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// TMonitorThread

TMonitorThread::TMonitorThread(TRegMon *AOwner) : FReg(AOwner->RootKey()), FOwner(AOwner) {
  if (!FReg.OpenKeyReadOnly(AOwner->MonitoredKey())) throw ERegMonException("Can not open registry");
  fWatchSubKeys = AOwner->WatchSubKeys();
  fHiveFile = FReg.HiveFile();
  fHiveName = NameOf(fHiveFile);
  fAlsoWatched = AOwner->AlsoWatched();
  fWatchedNames.push_back(fHiveName);
  for (const std::string &file : fAlsoWatched) {
    fWatchedNames.push_back(NameOf(file));
    fWatchedNames.push_back(NameOf(FolderOf(file)));  // the folder may come later
  }
  FFilter = NotifyChangeName + NotifyChangeLastSet;
  FMonitorEvent = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  FTerminateEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (FTerminateEvent < 0) {
    if (FMonitorEvent >= 0) ::close(FMonitorEvent);
    throw ERegMonException("Can not start monitoring");
  }
  // Armed here, on the activating thread, so that every change made after
  // Activate returns is seen; a failure is the worker's to report.
  fArmedWatch = Arm();
  if (!fArmedWatch) fArmError = errno;
}

TMonitorThread::~TMonitorThread() {
  if (FMonitorEvent >= 0) ::close(FMonitorEvent);
  if (FTerminateEvent >= 0) ::close(FTerminateEvent);
}

std::shared_ptr<TMonitorThread> TMonitorThread::Create(TRegMon *AOwner) {
  std::shared_ptr<TMonitorThread> monitor(new TMonitorThread(AOwner));
  if (!gRelay) {
    gRelay = new TReportRelay;  // lives as long as the process: workers may outlive any owner
    if (QCoreApplication *app = QCoreApplication::instance()) gRelay->moveToThread(app->thread());
  }
  ++gLiveWorkers;
  try {
    std::thread([self = monitor]() mutable {
      self->Execute();
      self->fFinished = true;
      self.reset();  // the object goes here unless its owner still holds it
      --gLiveWorkers;
    }).detach();
  } catch (...) {
    --gLiveWorkers;
    throw;
  }
  return monitor;
}

int TMonitorThread::LiveCount() { return gLiveWorkers.load(); }
int TMonitorThread::WakeCount() { return gWakes.load(); }
int TMonitorThread::HandOverCount() { return gHandOvers.load(); }

void TMonitorThread::Terminate() {
  fTerminated = true;
  FOwner = nullptr;
  const std::uint64_t one = 1;
  // The descriptor stays open as long as this object: the worker may have ended.
  [[maybe_unused]] ssize_t n = ::write(FTerminateEvent, &one, sizeof one);
}

bool TMonitorThread::Arm() {
  if (FMonitorEvent < 0) return false;
  if (::inotify_add_watch(FMonitorEvent, FolderOf(fHiveFile).c_str(), kWatchMask) < 0) return false;
  WatchAlsoWatchedFolders();
  SetArmedSnapshot(Snapshot());
  return true;
}

bool TMonitorThread::WatchAlsoWatchedFolders() {
  bool all = true;
  for (const std::string &file : fAlsoWatched) {
    const std::string folder = FolderOf(file);
    // Adding a watch that exists already only renews it.
    if (::inotify_add_watch(FMonitorEvent, folder.c_str(), kWatchMask) >= 0) continue;
    all = false;
    ::inotify_add_watch(FMonitorEvent, FolderOf(folder).c_str(), kWatchMask);
  }
  return all;
}

bool TMonitorThread::IsArmedSnapshot(const TSnapshot &ASnapshot) const {
  std::lock_guard<std::mutex> lock(fArmedMutex);
  return ASnapshot == fArmed;
}

void TMonitorThread::SetArmedSnapshot(TSnapshot ASnapshot) {
  std::lock_guard<std::mutex> lock(fArmedMutex);
  fArmed = std::move(ASnapshot);
}

void TMonitorThread::OwnChange(const std::function<void()> &AWrite) {
  const TSnapshot before = Snapshot();
  // Taken also when the write fails half-way: what it did write is still ours.
  const auto accept = [&] {
    TSnapshot after = Snapshot();
    std::lock_guard<std::mutex> lock(fArmedMutex);
    if (fArmed == before) fArmed = std::move(after);
  };
  try {
    AWrite();
  } catch (...) {
    accept();
    throw;
  }
  accept();
}

TMonitorThread::TSnapshot TMonitorThread::Snapshot() const {
  TSnapshot snapshot;
  // The file is read afresh on every call; only its parse is shared, while the
  // bytes stay the same (a quick rewrite of equal size still counts as a change).
  const std::shared_ptr<const TRegDocument> hive = LoadHive(fHiveFile);
  const TRegDocument &doc = *hive;
  std::function<void(const std::string &)> add = [&](const std::string &path) {
    TKeySnapshot key;
    key.Exists = doc.KeyExists(path);
    if (key.Exists) {
      key.Values = doc.Values(path);
      key.SubKeys = doc.SubKeyNames(path);
    }
    snapshot.Keys.emplace_back(path, key);
    if (fWatchSubKeys)
      for (const std::string &sub : key.SubKeys) add(path + "\\" + sub);
  };
  add(RegNormalKeyPath(RootKeyName(FReg.RootKey()) + "\\" + FReg.CurrentPath()));
  for (const std::string &file : fAlsoWatched) snapshot.AlsoWatched.push_back(LoadHive(file)->Serialize());
  return snapshot;
}

void TMonitorThread::Execute() {
  if (!fArmedWatch) {
    qCWarning(lcRegMon, "Can not start monitoring: %s", std::strerror(fArmError));
    return;
  }
  while (!fTerminated) {
    const int wait = WaitForEvent();
    if (wait < 0) break;
    if (wait == 0 || fTerminated) continue;
    bool watchLost = false;
    const bool touched = HiveChanged(watchLost);
    // A folder of the further files that has come since is watched from now on.
    if (touched && !fAlsoWatched.empty()) WatchAlsoWatchedFolders();
    const bool changed = (touched || watchLost) && !IsArmedSnapshot(Snapshot());
    if (changed) HandOver();
    // Armed again after a report (a fresh snapshot: what changed while the
    // report ran is taken as known), and after the folder went away; when it
    // cannot be watched any more, the worker ends.
    const bool ended = fTerminated || ((changed || watchLost) && !Arm());
    if (touched || watchLost) ++gWakes;
    if (ended) break;
  }
}

int TMonitorThread::WaitForEvent() {
  pollfd fds[2] = {{FMonitorEvent, POLLIN, 0}, {FTerminateEvent, POLLIN, 0}};
  for (;;) {
    int n = ::poll(fds, 2, -1);
    if (n >= 0) break;
    if (errno != EINTR) return -1;
  }
  if (fds[0].revents & (POLLERR | POLLNVAL)) return -1;
  return (fds[0].revents & POLLIN) ? 1 : 0;
}

bool TMonitorThread::HiveChanged(bool &AWatchLost) {
  alignas(inotify_event) char buffer[4096];
  bool touched = false;
  for (;;) {
    ssize_t n = ::read(FMonitorEvent, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
      if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) AWatchLost = true;
      if (event->mask & IN_Q_OVERFLOW) touched = true;  // events were lost: look anyway
      if (event->len > 0 && std::find(fWatchedNames.begin(), fWatchedNames.end(), event->name) != fWatchedNames.end())
        touched = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return touched;
}

void TMonitorThread::HandOver() {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app) return;
  ++gHandOvers;
  // The report holds the worker object, not the owner: whether an owner is
  // still there to be told is decided on the main thread.
  {
    std::lock_guard<std::mutex> lock(gReportsMutex);
    gReports.push_back(shared_from_this());
  }
  // A call by name without arguments: the main thread then reads nothing that
  // lives on this thread's stack or heap, which Qt's wait alone (invisible to a
  // thread checker) would have to order.
  QMetaObject::invokeMethod(gRelay, "Deliver", Qt::BlockingQueuedConnection);
}

void TReportRelay::Deliver() {
  // Every waiting report, not just the caller's: a report whose call comes
  // later finds its work done, and no worker goes on before its report ran.
  for (;;) {
    std::shared_ptr<TMonitorThread> monitor;
    {
      std::lock_guard<std::mutex> lock(gReportsMutex);
      if (gReports.empty()) return;
      monitor = std::move(gReports.front());
      gReports.pop_front();
    }
    monitor->Notify();
  }
}

void TMonitorThread::Notify() {
  if (fTerminated || !FOwner) return;
  // The program's own write may have run between the worker's look and now,
  // and taken the change as its own.
  if (IsArmedSnapshot(Snapshot())) return;
  FOwner->DoChange();
}

// ---------------------------------------------------------------------------
// TRegMon

TRegMon::TRegMon(QObject *AOwner) : QObject(AOwner) {}

TRegMon::~TRegMon() { Deactivate(); }

void TRegMon::SetRootKey(TRootKey Value) {
  if (Value == FRootKey) return;
  Deactivate();
  FRootKey = Value;
}

void TRegMon::SetMonitoredKey(const std::string &Value) {
  if (Value == FMonitoredKey) return;
  Deactivate();
  FMonitoredKey = Value;
}

void TRegMon::SetAlsoWatched(std::vector<std::string> Value) {
  if (Value == FAlsoWatched) return;
  Deactivate();
  FAlsoWatched = std::move(Value);
}

void TRegMon::SetWatchSubKeys(bool Value) {
  if (Value == FWatchSubKeys) return;
  Deactivate();
  FWatchSubKeys = Value;
}

void TRegMon::SetActive(bool Value) {
  if (Value == Active()) return;
  if (Value)
    Activate();
  else
    Deactivate();
}

void TRegMon::Activate() {
  if (FMonitor) return;
  FMonitor = TMonitorThread::Create(this);
  if (TNotifyEvent handler = FOnActivate) handler(this);
}

void TRegMon::Deactivate() {
  if (!FMonitor) return;
  std::shared_ptr<TMonitorThread> monitor = std::move(FMonitor);
  FMonitor.reset();
  monitor->Terminate();
  std::this_thread::yield();
  monitor.reset();
  if (TNotifyEvent handler = FOnDeactivate) handler(this);
}

void TRegMon::OwnChange(const std::function<void()> &AWrite) {
  // Held for the write: the worker stays whatever the write sets off.
  if (std::shared_ptr<TMonitorThread> monitor = FMonitor)
    monitor->OwnChange(AWrite);
  else
    AWrite();
}

void TRegMon::DoChange() {
  // A copy: the handler may deactivate or even delete this monitor.
  if (TNotifyEvent handler = FOnChange) handler(this);
}

// ---------------------------------------------------------------------------
// Restart

QString TRestartCommand::CommandLine() const {
  return QStringLiteral("\"%1\" %2").arg(Program, Arguments.join(QLatin1Char(' ')));
}

TRestartCommand RestartCommand(const QString &AExecutable, qint64 APid) {
  return {AExecutable, {QStringLiteral("/pid:%1").arg(APid)}};
}

TRestartCommand RestartCommand() {
  return RestartCommand(QCoreApplication::applicationFilePath(), QCoreApplication::applicationPid());
}

bool StartDetachedProcess(const TRestartCommand &ACommand) {
  QProcess process;
  process.setProgram(ACommand.Program);
  process.setArguments(ACommand.Arguments);
  return process.startDetached();
}

bool RestartProgram(const TProcessStarter &AStart, const TRestartCommand &ACommand) {
  if (!AStart || !AStart(ACommand)) {
    qCInfo(lcRegMon) << "Cannot start" << ACommand.CommandLine() << "- running on";
    return false;
  }
  // exit rather than quit: quit would first ask every window to close, and the
  // main window only hides when asked, which would cancel the restart.
  QCoreApplication::exit(0);
  return true;
}

#include "RegistryMon.moc"
