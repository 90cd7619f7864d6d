/*
 * Connects an activity source to the presence rules and emits RequestDue when a request is due.
 * Follow arms one of two things: while the rules are watching, the source's one-shot input watch;
 * while they are holding, a single-shot timer at WakeAt, after which Wake asks the source about
 * input since its Mark.
 */
#include "panel/uPresenceMonitor.h"

#include "platform/TickClock.h"

#include <algorithm>

TPresenceMonitor::TPresenceMonitor(TTickClock &AClock, QObject *AParent)
    : QObject(AParent), fClock(AClock), fRules(AClock) {
  fWake.setSingleShot(true);
  // Five seconds late by a few ms is nothing to the controller; let the
  // system bundle this wake-up with others.
  fWake.setTimerType(Qt::CoarseTimer);
  connect(&fWake, &QTimer::timeout, this, &TPresenceMonitor::Wake);
}

TPresenceMonitor::~TPresenceMonitor() { Stop(); }

void TPresenceMonitor::Start(std::unique_ptr<TActivitySource> ASource) {
  Stop();
  // A null ASource keeps the previous source, so a restart follows it again.
  if (ASource) fSource = std::move(ASource);
  if (!fSource) return;  // nothing to follow
  connect(fSource.get(), &TActivitySource::Input, this, &TPresenceMonitor::Input);
  fRunning = true;
  Follow();
}

void TPresenceMonitor::Stop() {
  if (!fRunning) return;
  fRunning = false;
  fWake.stop();
  fSource->StopWatching();
  disconnect(fSource.get(), nullptr, this, nullptr);
}

void TPresenceMonitor::Requested() {
  // Marked before the signal, so InputSinceMark counts from this request.
  fSource->Mark();
  emit RequestDue();
}

void TPresenceMonitor::Input() {
  if (!fRunning) return;
  if (fRules.Input()) Requested();
  Follow();
}

void TPresenceMonitor::Wake() {
  if (!fRunning || !fRules.Holding()) return;
  const std::int64_t sinceRequest = fClock.Now64() - fRules.LastRequest().value_or(0);
  if (fRules.Wake(fSource->InputSinceMark(sinceRequest))) Requested();
  Follow();
}

void TPresenceMonitor::Follow() {
  if (!fRunning) return;
  if (fRules.Holding()) {
    fSource->StopWatching();
    // A request at 10000 ms with now at 12000 ms gives WakeAt 15001 and a wait of 3001 ms. A past
    // WakeAt gives 0, and a clock that went back waits at most Gap + 1.
    const std::int64_t wait = std::clamp<std::int64_t>(fRules.WakeAt() - fClock.Now64(), 0, TPresenceRules::Gap + 1);
    fWake.start(static_cast<int>(wait));
  } else {
    fWake.stop();
    fSource->WatchForInput();
  }
}
