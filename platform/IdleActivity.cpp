#include "platform/IdleActivity.h"

#include "platform/X11IdleActivity.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

Q_LOGGING_CATEGORY(lcPresence, "duradez.presence", QtWarningMsg)

bool TIdleTimeSource::InputSinceMark(std::int64_t AMarkAgoMs) {
  const std::optional<std::int64_t> idle = IdleMs();
  return idle && *idle < AMarkAgoMs;
}

// ---------------------------------------------------------------------------
// GNOME
// ---------------------------------------------------------------------------

void TGnomeIdleActivity::Open(const QDBusConnection &ABus, QObject *AContext, TOpened AOpened) {
  if (!ABus.isConnected()) {
    qCInfo(lcPresence) << "No session bus, so no GNOME idle monitor.";
    AOpened(nullptr);
    return;
  }
  // GetIdletime tells also whether the bus has the idle monitor at all: the
  // bus answers at once with an error when nobody owns the name.
  auto *asked =
      new QDBusPendingCallWatcher(ABus.asyncCall(Message(QStringLiteral("GetIdletime")), OpenTimeout), AContext);
  QObject::connect(
      asked, &QDBusPendingCallWatcher::finished, AContext,
      [bus = ABus, opened = std::move(AOpened)](QDBusPendingCallWatcher *AAsked) {
        AAsked->deleteLater();
        const QDBusPendingReply<qulonglong> reply = *AAsked;
        if (reply.isError()) {
          qCInfo(lcPresence) << Service << "GetIdletime failed:" << reply.error().message();
          opened(nullptr);
          return;
        }
        std::unique_ptr<TGnomeIdleActivity> source(new TGnomeIdleActivity(bus));
        if (!source->fBus.connect(Service, Path, Interface, "WatchFired", source.get(), SLOT(WatchFired(uint)))) {
          qCInfo(lcPresence) << "Cannot follow WatchFired of" << Service;
          source.reset();
        }
        opened(std::move(source));
      });
}

TGnomeIdleActivity::~TGnomeIdleActivity() {
  fWanted = fMarked = false;
  if (fWatch) RemoveWatch(fWatch);
  fBus.disconnect(Service, Path, Interface, "WatchFired", this, SLOT(WatchFired(uint)));
}

QDBusMessage TGnomeIdleActivity::Message(const QString &AMethod, const QVariantList &AArgs) {
  QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, AMethod);
  message.setArguments(AArgs);
  // Only a running compositor answers: the bus is not to start one for us.
  message.setAutoStartService(false);
  return message;
}

void TGnomeIdleActivity::WatchForInput() {
  fWanted = true;
  Arm();
}

void TGnomeIdleActivity::StopWatching() {
  fWanted = false;
  Arm();
}

void TGnomeIdleActivity::Mark() {
  fMarked = true;
  fInputSinceMark = false;
  Arm();
}

bool TGnomeIdleActivity::InputSinceMark(std::int64_t) { return fMarked && fInputSinceMark; }

void TGnomeIdleActivity::Arm() {
  if (!WatchNeeded()) {
    // The answer of a watch on its way takes it back when it comes.
    if (fWatch) RemoveWatch(fWatch);
    fWatch = 0;
    return;
  }
  if (fWatch || fAdding) return;
  // Asked without waiting: a compositor that is slow to answer must not hold
  // the window up. The watch counts from when the compositor adds it.
  fAdding = true;
  auto *added = new QDBusPendingCallWatcher(fBus.asyncCall(Message(QStringLiteral("AddUserActiveWatch"))), this);
  connect(added, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *AAdded) {
    AAdded->deleteLater();
    fAdding = false;
    const QDBusPendingReply<uint> reply = *AAdded;
    if (reply.isError()) {
      // Presence goes on with what it knows; a while later the watch is
      // asked for again, if it is still needed then.
      qCInfo(lcPresence) << Service << "AddUserActiveWatch failed:" << reply.error().message();
      QTimer::singleShot(RetryDelay, this, &TGnomeIdleActivity::Arm);
      return;
    }
    fWatch = reply.value();
    if (fFiredEarly.removeAll(fWatch) > 0) {
      WatchFired(fWatch);
      return;
    }
    Arm();  // takes it back when it is no longer needed
  });
}

void TGnomeIdleActivity::RemoveWatch(uint AId) {
  // Nothing waits for the answer.
  fBus.send(Message(QStringLiteral("RemoveWatch"), {QVariant::fromValue(AId)}));
}

void TGnomeIdleActivity::WatchFired(uint AId) {
  if (!fWatch || AId != fWatch) {
    // A compositor may report before its answer that named the watch has come.
    if (fAdding && !fFiredEarly.contains(AId)) {
      fFiredEarly.append(AId);
      while (fFiredEarly.size() > 8) fFiredEarly.removeFirst();
    }
    return;
  }
  // A user-active watch fires once and is gone.
  fWatch = 0;
  fFiredEarly.clear();
  if (fMarked) fInputSinceMark = true;
  const bool report = fWanted;
  fWanted = false;  // one report per WatchForInput
  if (report) emit Input();
  Arm();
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

namespace {

std::unique_ptr<TActivitySource> Fallback(const TDesktop &ADesktop) {
  std::unique_ptr<TActivitySource> source;
  if (ADesktop.HasScreen) source = TX11IdleActivity::Open(ADesktop.X11);
  if (!source) source = std::make_unique<TPointerActivity>(ADesktop.ReadPointer);
  return source;
}

void Chosen(const TActivitySourceReady &AReady, std::unique_ptr<TActivitySource> ASource) {
  qCInfo(lcPresence).noquote() << "Presence from" << ASource->Name()
                               << (ASource->Name() == QLatin1String("pointer")
                                       ? "(pointer movement only, sampled every 100 ms)"
                                       : "(any input on the desktop, reported by the session)");
  AReady(std::move(ASource));
}

}  // namespace

void MakeActivitySource(const TDesktop &ADesktop, QObject *AContext, TActivitySourceReady AReady) {
  if (!ADesktop.HasScreen) return Chosen(AReady, Fallback(ADesktop));
  TGnomeIdleActivity::Open(QDBusConnection::sessionBus(), AContext,
                           [ADesktop, AReady](std::unique_ptr<TGnomeIdleActivity> AGnome) {
                             if (AGnome)
                               Chosen(AReady, std::move(AGnome));
                             else
                               Chosen(AReady, Fallback(ADesktop));
                           });
}
