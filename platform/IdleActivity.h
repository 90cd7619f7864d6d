// The activity sources (platform/ActivitySource.h): the two that follow the
// session's input by events, and the pointer sampling.
#pragma once

#include "platform/ActivitySource.h"

#include <QDBusConnection>
#include <QList>
#include <QPoint>
#include <QTimer>

#include <functional>
#include <optional>

// A source that can tell the milliseconds since the person's latest input.
class TIdleTimeSource : public TActivitySource {
  Q_OBJECT

public:
  using TActivitySource::TActivitySource;
  // Milliseconds since the latest input anywhere on the desktop; none when
  // the session does not answer.
  virtual std::optional<std::int64_t> IdleMs() = 0;
  void Mark() override {}
  bool InputSinceMark(std::int64_t AMarkAgoMs) override;
};

// org.gnome.Mutter.IdleMonitor: a user-active watch (AddUserActiveWatch)
// fires WatchFired at the person's next input anywhere on the desktop. One
// watch answers both questions: the next input while watching, and whether
// there was input since the latest request. Nothing waits for the compositor:
// every call is sent without blocking, and its answer is taken when it comes.
// A compositor that answers late or never leaves the source with what it knows
// (no input reported), and the window never notices.
class TGnomeIdleActivity : public TActivitySource {
  Q_OBJECT

public:
  static constexpr const char *Service = "org.gnome.Mutter.IdleMonitor";
  static constexpr const char *Path = "/org/gnome/Mutter/IdleMonitor/Core";
  static constexpr const char *Interface = "org.gnome.Mutter.IdleMonitor";
  // How long Open waits for the idle monitor's answer before taking it as none.
  static constexpr int OpenTimeout = 10000;  // ms
  // How long after a failed AddUserActiveWatch it is asked for again.
  static constexpr int RetryDelay = 5000;  // ms

  using TOpened = std::function<void(std::unique_ptr<TGnomeIdleActivity>)>;
  // Asks the bus, without waiting, whether it has an idle monitor (GetIdletime);
  // AOpened gets the source when it answers, or null when the bus has none (it
  // says so at once), or the monitor fails or does not answer within
  // OpenTimeout. Nothing is called once AContext is gone.
  static void Open(const QDBusConnection &ABus, QObject *AContext, TOpened AOpened);
  ~TGnomeIdleActivity() override;

  QString Name() const override { return QStringLiteral("gnome"); }
  void WatchForInput() override;
  void StopWatching() override;
  void Mark() override;
  // Whether the compositor reported input since the latest Mark.
  bool InputSinceMark(std::int64_t AMarkAgoMs) override;
  // A user-active watch is in place or on its way; for tests.
  bool Armed() const { return fWatch || fAdding; }

private slots:
  void WatchFired(uint AId);

private:
  explicit TGnomeIdleActivity(const QDBusConnection &ABus) : fBus(ABus) {}
  static QDBusMessage Message(const QString &AMethod, const QVariantList &AArgs = {});
  // A watch is needed while watching, and after a mark until input came.
  bool WatchNeeded() const { return fWanted || (fMarked && !fInputSinceMark); }
  // Adds the watch when one is needed and none is there or on its way; takes
  // back one that is no longer needed.
  void Arm();
  void RemoveWatch(uint AId);

  QDBusConnection fBus;
  uint fWatch = 0;       // the user-active watch in place; 0: none
  bool fAdding = false;  // AddUserActiveWatch is on its way
  bool fWanted = false;  // WatchForInput and no StopWatching or report since
  bool fMarked = false;  // Mark was called
  bool fInputSinceMark = false;
  // Watches that fired before the compositor's answer that named them came.
  QList<uint> fFiredEarly;
};

// The pointer's screen position, sampled every SampleInterval ms while watching.
class TPointerActivity : public TActivitySource {
  Q_OBJECT

public:
  static constexpr int SampleInterval = 100;

  // Reads the pointer with AReader (none: the position can never be told).
  explicit TPointerActivity(TPointerReader AReader = {});
  QString Name() const override { return QStringLiteral("pointer"); }
  void WatchForInput() override;
  void StopWatching() override;
  void Mark() override;
  bool InputSinceMark(std::int64_t AMarkAgoMs) override;
  bool Watching() const { return fSampler.isActive(); }
  // One sample, as the timer takes it; for tests.
  void Sample();

private:
  // The pointer's screen position; none where the platform cannot tell it.
  std::optional<QPoint> ReadPointerPos() const;

  TPointerReader fReader;
  QTimer fSampler;
  // Where the pointer was when watching began, and at the latest request.
  std::optional<QPoint> fWatchFrom, fMarked;
};
