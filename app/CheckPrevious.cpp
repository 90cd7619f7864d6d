#include "app/CheckPrevious.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcInstance, "duradez.instance", QtWarningMsg)
}

namespace {

const QByteArray kShowRequest = "show\n";
const QByteArray kShowAnswer = "ok\n";

struct TInstanceState {
  bool CountedInstance = true;
  bool PostRoutineAdded = false;
  int SlotFd = -1;
  QString SocketPath;
  QLocalServer *Server = nullptr;
};

TInstanceState &State() {
  static TInstanceState state;
  return state;
}

[[noreturn]] void ThrowErrno(const std::string &what) { throw std::system_error(errno, std::generic_category(), what); }

std::string ExecutablePath() {
  char *real = ::realpath("/proc/self/exe", nullptr);
  if (!real) ThrowErrno("Cannot find the running executable");
  std::string path = real;
  std::free(real);
  return path;
}

void AnswerShowRequests(QLocalSocket *socket) {
  QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
    while (socket->canReadLine()) {
      if (socket->readLine() == kShowRequest) {
        socket->write(kShowAnswer);
        socket->flush();
        emit InstanceNotifier()->ShowRequested();
      }
    }
  });
}

void Listen(const QString &socketPath) {
  TInstanceState &s = State();
  s.SocketPath = socketPath;
  s.Server = new QLocalServer(InstanceNotifier());
  s.Server->setSocketOptions(QLocalServer::UserAccessOption);
  // We hold a slot, so a socket file left here belongs to a copy that is gone
  // (crashed) or to an older counted copy: the last copy to start takes the name.
  QLocalServer::removeServer(socketPath);
  if (!s.Server->listen(socketPath)) {
    qCWarning(lcInstance) << "Cannot listen for other copies on" << socketPath << s.Server->errorString();
    return;
  }
  QObject::connect(s.Server, &QLocalServer::newConnection, s.Server, [] {
    while (QLocalSocket *socket = State().Server->nextPendingConnection()) AnswerShowRequests(socket);
  });
}

void AskRunningCopyToShow(const QString &socketPath) {
  QLocalSocket socket;
  // The running copy may have taken its slot an instant ago and not be
  // listening yet: try again for a short while before giving up.
  for (int attempt = 0;; ++attempt) {
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(3000)) break;
    if (attempt == 20) return;
    QThread::msleep(100);
  }
  socket.write(kShowRequest);
  socket.waitForBytesWritten(3000);
  socket.waitForReadyRead(3000);  // the answer only tells that the request arrived
  socket.disconnectFromServer();
}

}  // namespace

TInstanceNotifier *InstanceNotifier() {
  static TInstanceNotifier *notifier = new TInstanceNotifier();  // lives until the process ends
  return notifier;
}

std::string InstanceName(const std::string &canonicalExePath) {
  // A hash keeps every path apart and the name short enough for a socket path
  // (sun_path holds 108 bytes) and a file name.
  QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(canonicalExePath), QCryptographicHash::Sha256);
  return "duradez-" + hash.toHex().left(32).toStdString();
}

std::string InstanceFolder() {
  if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
  }
  std::string folder = "/tmp/duradez-" + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ThrowErrno("Cannot create " + folder);
  // /tmp is shared: use the folder only if it is really ours and closed to others.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) ThrowErrno("Cannot use " + folder);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    errno = EPERM;
    ThrowErrno("Cannot use " + folder + ": not a private folder of this user");
  }
  return folder;
}

bool CheckPreviousInstance(const QString &className, const QString &title, quintptr handle, int MaxInstances) {
  Q_UNUSED(className);
  Q_UNUSED(title);
  Q_UNUSED(handle);
  TInstanceState &s = State();
  std::string name = InstanceName(ExecutablePath());
  std::string folder = InstanceFolder();
  QString socketPath = QString::fromStdString(folder + "/" + name + ".socket");

  // The first copy is always counted, even when asked for fewer than one.
  int slotCount = MaxInstances < 1 ? 1 : MaxInstances;
  for (int slot = 0; slot < slotCount && s.SlotFd < 0; ++slot) {
    std::string file = folder + "/" + name + ".slot" + std::to_string(slot);
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) ThrowErrno("Cannot open " + file);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      s.SlotFd = fd;  // held until the process ends or releases it
    } else {
      int error = errno;
      ::close(fd);
      if (error != EWOULDBLOCK) {
        errno = error;
        ThrowErrno("Cannot lock " + file);
      }
    }
  }
  if (s.SlotFd >= 0) {
    s.CountedInstance = true;
    Listen(socketPath);
    if (QCoreApplication::instance() && !s.PostRoutineAdded) {
      qAddPostRoutine(ReleasePreviousInstance);
      s.PostRoutineAdded = true;
    }
    return false;
  }
  s.CountedInstance = false;
  AskRunningCopyToShow(socketPath);
  return true;
}

void ReleasePreviousInstance() {
  TInstanceState &s = State();
  // Stop listening before the slot is freed: once it is free a new copy may
  // take the socket name, and closing our server removes the socket file.
  if (s.Server) {
    s.Server->close();
    delete s.Server;
    s.Server = nullptr;
  }
  if (s.CountedInstance && s.SlotFd >= 0) {
    ::close(s.SlotFd);
    s.SlotFd = -1;
  }
}
