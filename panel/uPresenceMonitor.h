// TPresenceMonitor: presence detection. It follows the person's activity
// through an activity source (platform/ActivitySource.h) by the presence rules
// (panel/uPresenceRules.h) and says when a presence request is due. While
// nobody is active it waits for the source's report of the next input, so an
// event-driven source lets the program sleep; while the person is active it
// wakes once every five seconds to ask the source whether there was input.
#pragma once

#include "panel/uPresenceRules.h"
#include "platform/ActivitySource.h"

#include <QObject>
#include <QTimer>

#include <memory>

class TTickClock;

class TPresenceMonitor : public QObject {
  Q_OBJECT

public:
  // AClock is not owned.
  explicit TPresenceMonitor(TTickClock &AClock, QObject *AParent = nullptr);
  ~TPresenceMonitor() override;

  // Follows ASource from now on; null: the source it followed before, if any.
  void Start(std::unique_ptr<TActivitySource> ASource = nullptr);
  // Stops following; the source is kept for Source().
  void Stop();
  bool Running() const { return fRunning; }
  TActivitySource *Source() const { return fSource.get(); }
  const TPresenceRules &Rules() const { return fRules; }
  // Whether the monitor has a wake-up pending (it is holding after a request).
  bool WakePending() const { return fWake.isActive(); }
  // The wake-up, as its timer calls it; for tests that drive the clock.
  void Wake();

signals:
  // A presence request is due now.
  void RequestDue();

private:
  void Input();
  void Requested();
  // Arms what the rules' state needs: the wake-up timer or the source's watch.
  void Follow();

  TTickClock &fClock;
  TPresenceRules fRules;
  std::unique_ptr<TActivitySource> fSource;
  QTimer fWake;
  bool fRunning = false;
};
