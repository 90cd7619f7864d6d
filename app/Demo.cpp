/*
 * Runs the controller simulator as a child process so the panel has a room to show in demo mode.
 * FindSimulator chooses the executable. TDemoRoom::Start launches it with port 0 and has it write
 * its settings into the object's temporary folder. Start then reads the address from the
 * simulator's first output line and appends the loopback adapter to those settings. SettingsFile
 * is ready for the panel only after Start returns true. Stop, which the destructor also calls,
 * ends the child.
 */
#include "app/Demo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace {

Q_LOGGING_CATEGORY(lcDemo, "duradez.demo", QtWarningMsg)

constexpr int StartPatienceMs = 10000;
// Stop waits this long after terminate and again after kill, so it can block for up to 6000 ms.
constexpr int StopPatienceMs = 3000;

bool IsExecutableFile(const QString &APath) {
  const QFileInfo info(APath);
  return info.isFile() && info.isExecutable();
}

// The loopback adapter: the simulator listens on 127.0.0.1.
bool AddLoopbackAdapter(const QString &AFile, QString &Error) {
  QFile file(AFile);
  if (!file.open(QIODevice::ReadWrite)) {
    Error = QCoreApplication::translate("TDemoRoom", "Cannot open the demo settings %1: %2.")
                .arg(AFile, file.errorString());
    return false;
  }
  QByteArray text = file.readAll();
  // Only the key's presence is checked, and any value the simulator wrote is kept.
  if (text.contains("\"EthernetAdapterID\"=")) return true;
  if (!text.endsWith('\n')) text += '\n';
  text += "\"EthernetAdapterID\"=\"lo\"\n";
  // The new text is the old text plus more, so writing it from offset 0 covers the whole old
  // content and leaves no stale tail.
  if (!file.seek(0) || file.write(text) != text.size()) {
    Error = QCoreApplication::translate("TDemoRoom", "Cannot write the demo settings %1: %2.")
                .arg(AFile, file.errorString());
    return false;
  }
  return true;
}

}  // namespace

QString FindSimulator() {
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/duradez-sim");
  if (IsExecutableFile(beside)) return beside;
#ifdef DURADEZ_BUILD_SIM
  if (IsExecutableFile(QStringLiteral(DURADEZ_BUILD_SIM))) return QStringLiteral(DURADEZ_BUILD_SIM);
#endif
  return QStandardPaths::findExecutable(QStringLiteral("duradez-sim"));
}

// QTemporaryDir replaces XXXXXX with unique characters and removes the folder, settings included,
// when the object is destroyed.
TDemoRoom::TDemoRoom() : fDir(QDir::tempPath() + QStringLiteral("/duradez-demo-XXXXXX")) {}

TDemoRoom::~TDemoRoom() { Stop(); }

QString TDemoRoom::SettingsFile() const { return fDir.filePath(QStringLiteral("user.reg")); }

// Returns 0 before Start and after Stop, since Stop resets fSim.
qint64 TDemoRoom::SimulatorPid() const { return fSim ? fSim->processId() : 0; }

bool TDemoRoom::Start(QString &Error) {
  if (!fDir.isValid()) {
    Error = QCoreApplication::translate("TDemoRoom", "Cannot make a temporary folder for the demo: %1.")
                .arg(fDir.errorString());
    return false;
  }
  const QString simulator = FindSimulator();
  if (simulator.isEmpty()) {
    Error = QCoreApplication::translate("TDemoRoom",
                                        "The demo needs duradez-sim, which is neither beside %1 nor on the PATH.")
                .arg(QCoreApplication::applicationFilePath());
    return false;
  }

  fSim = std::make_unique<QProcess>();
  fSim->setProgram(simulator);
  // Port 0 leaves the choice of a free port to the simulator, which reports it on its first line
  // of output.
  fSim->setArguments({"--address", "127.0.0.1", "--port", "0", "--captions", "--write-settings", SettingsFile()});
  // The simulator's standard error goes straight to the panel's; only standard output is read
  // here.
  fSim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  fSim->setStandardInputFile(QProcess::nullDevice());
  // The simulator must not outlive the panel, even a killed one: the kernel
  // sends it SIGTERM when its parent ends. A parent that ended before the
  // request was made is seen by the changed parent process.
  const pid_t panel = getpid();
  fSim->setChildProcessModifier([panel] {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != panel) ::_exit(1);
  });
  fSim->start();
  if (!fSim->waitForStarted(StartPatienceMs)) {
    Error = QCoreApplication::translate("TDemoRoom", "Cannot start %1: %2.").arg(simulator, fSim->errorString());
    fSim.reset();
    return false;
  }

  // Its first line, once the port is bound and the settings are written:
  // "listening ADDRESS:PORT".
  QDeadlineTimer deadline(StartPatienceMs);
  QByteArray line;
  // One deadline bounds all the waits together, so the loop ends after at most 10000 ms even
  // across several partial reads, or earlier if the child exits.
  while (!fSim->canReadLine() && fSim->state() == QProcess::Running && !deadline.hasExpired())
    fSim->waitForReadyRead(int(deadline.remainingTime()));
  if (fSim->canReadLine()) line = fSim->readLine().trimmed();
  if (!line.startsWith("listening ")) {
    Error = QCoreApplication::translate("TDemoRoom", "%1 did not start listening (it said \"%2\").")
                .arg(simulator, QString::fromUtf8(line));
    Stop();
    return false;
  }
  fAddress = QString::fromUtf8(line.mid(int(qstrlen("listening "))));
  fSim->closeReadChannel(QProcess::StandardOutput);
  if (!AddLoopbackAdapter(SettingsFile(), Error)) {
    Stop();
    return false;
  }
  qCInfo(lcDemo).noquote() << QStringLiteral(
                                  "The demo room of %1 (process %2) listens on %3; the demo settings are %4.")
                                  .arg(simulator)
                                  .arg(fSim->processId())
                                  .arg(fAddress, SettingsFile());
  return true;
}

void TDemoRoom::Stop() {
  if (!fSim) return;
  // A child that has already exited is not signalled; the log line and reset still happen.
  if (fSim->state() != QProcess::NotRunning) {
    fSim->terminate();
    if (!fSim->waitForFinished(StopPatienceMs)) {
      fSim->kill();
      fSim->waitForFinished(StopPatienceMs);
    }
  }
  qCInfo(lcDemo) << "The demo room has stopped.";
  // After the reset, later calls return at the top, which makes Stop safe to repeat from the
  // destructor.
  fSim.reset();
}
