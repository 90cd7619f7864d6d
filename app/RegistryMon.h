// RegistryMon: watches one settings key and reports every change of it on the
// main thread, so that the panel can restart itself with the new settings.
//
// TRegMon is the component the main window holds; TMonitorThread is its worker.
// The settings live in a hive file (platform/Registry.h), so the worker waits with
// poll() on an inotify watch of the hive's folder (a writer replaces the file by
// rename, which a watch on the file itself would lose) and on an eventfd that
// Terminate signals. On each event it re-reads the key and reports a change only
// when the key's own values or the set of its direct subkeys differ from the
// snapshot taken when it armed (with WatchSubKeys, the whole subtree).
//
// The program's own writes go through TRegMon::OwnChange: the snapshot is then
// taken afresh from what the write left, so that only changes made by others
// restart the program. A report is checked once more on the main thread, where
// such a write runs, against the snapshot as it is then.
//
// The report is handed to the main thread with a blocking queued call, so at most
// one is on its way. Deactivate does not wait for the worker: a report that
// arrives after Deactivate (or after the TRegMon is gone) is dropped on the main
// thread, and a worker that ended by itself keeps its own resources until the
// last reference to it goes.
#pragma once

#include "platform/Registry.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

class TRegMon;

// "Can not open registry" when the key to watch is missing or unreadable.
class ERegMonException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// An event with its sender, as the main window's handlers take it.
using TNotifyEvent = std::function<void(QObject *Sender)>;

class TMonitorThread : public std::enable_shared_from_this<TMonitorThread> {
public:
  // Change filter of the watch: names of subkeys (1) and values written (4).
  static constexpr std::uint32_t NotifyChangeName = 1;
  static constexpr std::uint32_t NotifyChangeLastSet = 4;

  // Opens AOwner's key read-only (throws ERegMonException "Can not open registry"
  // when it is missing), arms the watch and starts the worker, which holds a
  // reference to the object until it ends. Call on the main thread.
  static std::shared_ptr<TMonitorThread> Create(TRegMon *AOwner);
  ~TMonitorThread();
  TMonitorThread(const TMonitorThread &) = delete;
  TMonitorThread &operator=(const TMonitorThread &) = delete;

  // Main thread: no further report reaches the owner; the worker is asked to end.
  void Terminate();
  // Main thread: runs AWrite, the program's own change of the key. When the key
  // was as last seen before it, what AWrite left becomes the snapshot that later
  // changes are measured against; a change by another program made before it
  // is still reported.
  void OwnChange(const std::function<void()> &AWrite);
  bool Terminated() const { return fTerminated.load(); }
  // True once the worker has left its loop (asked to, or by itself).
  bool Finished() const { return fFinished.load(); }

  // For tests that wait for the workers: how many exist in this process (their
  // thread has not ended yet), how many times a worker has looked at the hive
  // after its watch fired (counted once the look, any report and the new
  // arming are done), and
  // how many reports have been handed to the main thread.
  static int LiveCount();
  static int WakeCount();
  static int HandOverCount();

private:
  struct TSnapshot {
    std::vector<std::pair<std::string, TKeySnapshot>> Keys;  // path and content, the watched key first
    std::vector<std::string> AlsoWatched;                    // the text of each further file, as read
    bool operator==(const TSnapshot &) const = default;
  };

  explicit TMonitorThread(TRegMon *AOwner);
  bool Arm();  // watch the hive's folder; the snapshot a change is measured against
  TSnapshot Snapshot() const;
  bool IsArmedSnapshot(const TSnapshot &ASnapshot) const;
  void SetArmedSnapshot(TSnapshot ASnapshot);
  void Execute();      // the worker's body
  int WaitForEvent();  // 1: the watch fired, 0: woken to end, -1: the wait failed
  // Drains the watch; true when the hive file was touched. AWatchLost: the
  // folder went away or events were lost.
  bool HiveChanged(bool &AWatchLost);
  // Watches the folders of the further files, or where a folder is missing
  // its parent (which sees the folder come); true when all could be watched.
  bool WatchAlsoWatchedFolders();
  void HandOver();  // blocks until the main thread has run the report
  void Notify();    // main thread

  TRegistry FReg;
  TRegMon *FOwner;  // main thread only; cleared by Terminate
  std::uint32_t FFilter = 0;
  int FTerminateEvent = -1;  // eventfd, open as long as the object lives
  int FMonitorEvent = -1;    // inotify
  bool fWatchSubKeys = false;
  std::string fHiveFile;
  std::string fHiveName;                   // the file name inside the watched folder
  std::vector<std::string> fAlsoWatched;   // further files whose every change counts
  std::vector<std::string> fWatchedNames;  // names in the watched folders that wake the worker
  bool fArmedWatch = false;
  int fArmError = 0;               // errno of a failed first arming
  mutable std::mutex fArmedMutex;  // fArmed is set by the worker and by OwnChange
  TSnapshot fArmed;
  std::atomic<bool> fTerminated{false};
  std::atomic<bool> fFinished{false};

  friend class TReportRelay;
};

class TRegMon : public QObject {
  Q_OBJECT

public:
  explicit TRegMon(QObject *AOwner = nullptr);
  ~TRegMon() override;

  TRootKey RootKey() const { return FRootKey; }
  void SetRootKey(TRootKey Value);
  const std::string &MonitoredKey() const { return FMonitoredKey; }
  void SetMonitoredKey(const std::string &Value);
  bool WatchSubKeys() const { return FWatchSubKeys; }
  void SetWatchSubKeys(bool Value);
  // Further files (the machine's settings, only read) whose every change is
  // reported like a change of the key; they need not exist.
  const std::vector<std::string> &AlsoWatched() const { return FAlsoWatched; }
  void SetAlsoWatched(std::vector<std::string> Value);
  // True while a worker exists (also one that has ended by itself after its
  // watch failed: it stays until Deactivate).
  bool Active() const { return FMonitor != nullptr; }
  void SetActive(bool Value);

  const TNotifyEvent &OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }
  const TNotifyEvent &OnActivate() const { return FOnActivate; }
  void SetOnActivate(TNotifyEvent Value) { FOnActivate = std::move(Value); }
  const TNotifyEvent &OnDeactivate() const { return FOnDeactivate; }
  void SetOnDeactivate(TNotifyEvent Value) { FOnDeactivate = std::move(Value); }

  // Nothing when already active. Throws ERegMonException when the key cannot be
  // opened; the monitor then stays inactive.
  void Activate();
  // Nothing when inactive. Does not wait for the worker to end.
  void Deactivate();
  // Runs AWrite, a change of the watched key by this program itself, which is
  // not reported (TMonitorThread::OwnChange); while inactive it only runs it.
  // What AWrite throws passes on.
  void OwnChange(const std::function<void()> &AWrite);

private:
  friend class TMonitorThread;
  void DoChange();  // main thread, from the worker's report

  std::string FMonitoredKey;
  TNotifyEvent FOnChange;
  TRootKey FRootKey = rkCurrentUser;
  std::shared_ptr<TMonitorThread> FMonitor;
  bool FWatchSubKeys = false;
  std::vector<std::string> FAlsoWatched;
  TNotifyEvent FOnActivate;
  TNotifyEvent FOnDeactivate;
};

// Restarting the program: a new copy of the own executable that waits for this
// one to end ("/pid:" and this process's identifier), then this copy quits.
struct TRestartCommand {
  QString Program;
  QStringList Arguments;
  // The command line as one text: the quoted program, a space, the arguments.
  QString CommandLine() const;
};
// The running executable and this process unless given.
TRestartCommand RestartCommand();
TRestartCommand RestartCommand(const QString &AExecutable, qint64 APid);

// Starts a command; true when the process started.
using TProcessStarter = std::function<bool(const TRestartCommand &)>;
// QProcess::startDetached with the same environment and working folder.
bool StartDetachedProcess(const TRestartCommand &ACommand);

// Starts the new copy with AStart; when it started, asks the application to quit
// (the current event finishes first) and returns true. When it did not, the
// program runs on with its old settings: false, nothing else.
bool RestartProgram(const TProcessStarter &AStart = StartDetachedProcess,
                    const TRestartCommand &ACommand = RestartCommand());
