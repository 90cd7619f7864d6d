#include "platform/IdleActivity.h"

#include "platform/X11IdleActivity.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

Q_LOGGING_CATEGORY(lcPresence, "duradez.presence", QtWarningMsg)

namespace {

// A compositor that does not answer within this must not hold the window up.
constexpr int kBusTimeoutMs = 2000;

}  // namespace

bool TIdleTimeSource::InputSinceMark(std::int64_t AMarkAgoMs) {
  const std::optional<std::int64_t> idle = IdleMs();
  return idle && *idle < AMarkAgoMs;
}

// ---------------------------------------------------------------------------
// GNOME
// ---------------------------------------------------------------------------

std::unique_ptr<TGnomeIdleActivity> TGnomeIdleActivity::Open(const QDBusConnection &ABus) {
  if (!ABus.isConnected()) {
    qCInfo(lcPresence) << "No session bus, so no GNOME idle monitor.";
    return nullptr;
  }
  // GetIdletime tells also whether the bus has the idle monitor at all: the
  // bus answers at once with an error when nobody owns the name.
  std::unique_ptr<TGnomeIdleActivity> source(new TGnomeIdleActivity(ABus));
  if (!source->IdleMs()) return nullptr;
  if (!source->fBus.connect(Service, Path, Interface, "WatchFired", source.get(), SLOT(WatchFired(uint)))) {
    qCInfo(lcPresence) << "Cannot follow WatchFired of" << Service;
    return nullptr;
  }
  return source;
}

TGnomeIdleActivity::~TGnomeIdleActivity() {
  StopWatching();
  fBus.disconnect(Service, Path, Interface, "WatchFired", this, SLOT(WatchFired(uint)));
}

QDBusMessage TGnomeIdleActivity::Message(const QString &AMethod, const QVariantList &AArgs) {
  QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, AMethod);
  message.setArguments(AArgs);
  // Only a running compositor answers: the bus is not to start one for us.
  message.setAutoStartService(false);
  return message;
}

QDBusMessage TGnomeIdleActivity::Call(const QString &AMethod, const QVariantList &AArgs) {
  QDBusMessage reply = fBus.call(Message(AMethod, AArgs), QDBus::Block, kBusTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage)
    qCInfo(lcPresence) << Service << AMethod << "failed:" << reply.errorMessage();
  return reply;
}

std::optional<std::int64_t> TGnomeIdleActivity::IdleMs() {
  const QDBusMessage reply = Call(QStringLiteral("GetIdletime"));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  return static_cast<std::int64_t>(reply.arguments().first().toULongLong());
}

void TGnomeIdleActivity::WatchForInput() {
  fWanted = true;
  if (fWatch || fAdding) return;
  // Asked without waiting: a compositor that is slow to answer must not hold
  // the window up. The watch counts from when the compositor adds it.
  fAdding = true;
  auto *added =
      new QDBusPendingCallWatcher(fBus.asyncCall(Message(QStringLiteral("AddUserActiveWatch")), kBusTimeoutMs), this);
  connect(added, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *AAdded) {
    AAdded->deleteLater();
    fAdding = false;
    const QDBusPendingReply<uint> reply = *AAdded;
    if (reply.isError()) {
      qCInfo(lcPresence) << Service << "AddUserActiveWatch failed:" << reply.error().message();
      return;
    }
    if (fWanted)
      fWatch = reply.value();
    else
      RemoveWatch(reply.value());  // StopWatching came first
  });
}

void TGnomeIdleActivity::StopWatching() {
  fWanted = false;
  if (!fWatch) return;
  RemoveWatch(fWatch);
  fWatch = 0;
}

void TGnomeIdleActivity::RemoveWatch(uint AId) {
  // Nothing waits for the answer.
  fBus.send(Message(QStringLiteral("RemoveWatch"), {QVariant::fromValue(AId)}));
}

void TGnomeIdleActivity::WatchFired(uint AId) {
  // A user-active watch fires once and is gone.
  if (!fWatch || AId != fWatch) return;
  fWatch = 0;
  emit Input();
}

// ---------------------------------------------------------------------------
// Pointer sampling
// ---------------------------------------------------------------------------

TPointerActivity::TPointerActivity(TPointerReader AReader) : fReader(std::move(AReader)) {
  fSampler.setInterval(SampleInterval);
  connect(&fSampler, &QTimer::timeout, this, &TPointerActivity::Sample);
}

std::optional<QPoint> TPointerActivity::ReadPointerPos() const {
  if (!fReader) return std::nullopt;
  return fReader();
}

void TPointerActivity::WatchForInput() {
  fWatchFrom = ReadPointerPos();
  fSampler.start();
}

void TPointerActivity::StopWatching() { fSampler.stop(); }

void TPointerActivity::Sample() {
  if (!Watching()) return;
  const std::optional<QPoint> pos = ReadPointerPos();
  if (!pos) return;  // cannot tell this time
  if (!fWatchFrom) {
    fWatchFrom = pos;
    return;
  }
  if (*pos == *fWatchFrom) return;
  fSampler.stop();
  emit Input();
}

void TPointerActivity::Mark() { fMarked = ReadPointerPos(); }

bool TPointerActivity::InputSinceMark(std::int64_t) {
  // Moving away and back within the gap looks like no movement at all.
  const std::optional<QPoint> pos = ReadPointerPos();
  return pos && fMarked && *pos != *fMarked;
}

// ---------------------------------------------------------------------------
// The choice
// ---------------------------------------------------------------------------

std::unique_ptr<TActivitySource> MakeActivitySource(const TDesktop &ADesktop) {
  std::unique_ptr<TActivitySource> source;
  if (ADesktop.HasScreen) source = TGnomeIdleActivity::Open(QDBusConnection::sessionBus());
  if (!source && ADesktop.HasScreen) source = TX11IdleActivity::Open(ADesktop.X11);
  if (!source) source = std::make_unique<TPointerActivity>(ADesktop.ReadPointer);
  qCInfo(lcPresence).noquote() << "Presence from" << source->Name()
                               << (source->Name() == QLatin1String("pointer")
                                       ? "(pointer movement only, sampled every 100 ms)"
                                       : "(any input on the desktop, reported by the session)");
  return source;
}
