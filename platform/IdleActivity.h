// The activity sources (platform/ActivitySource.h): the two that read the
// session's idle time and report input by an event, and the pointer sampling.
#pragma once

#include "platform/ActivitySource.h"

#include <QDBusConnection>
#include <QPoint>
#include <QTimer>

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

// org.gnome.Mutter.IdleMonitor: GetIdletime, and AddUserActiveWatch with
// WatchFired at the next input. The watches are added and removed without
// waiting for the compositor; GetIdletime, which Open and InputSinceMark need
// the answer of, waits for it (at most 2 s).
class TGnomeIdleActivity : public TIdleTimeSource {
  Q_OBJECT

public:
  static constexpr const char *Service = "org.gnome.Mutter.IdleMonitor";
  static constexpr const char *Path = "/org/gnome/Mutter/IdleMonitor/Core";
  static constexpr const char *Interface = "org.gnome.Mutter.IdleMonitor";

  // Null when the bus has no idle monitor or it does not answer.
  static std::unique_ptr<TGnomeIdleActivity> Open(const QDBusConnection &ABus);
  ~TGnomeIdleActivity() override;

  QString Name() const override { return QStringLiteral("gnome"); }
  void WatchForInput() override;
  void StopWatching() override;
  std::optional<std::int64_t> IdleMs() override;

private slots:
  void WatchFired(uint AId);

private:
  explicit TGnomeIdleActivity(const QDBusConnection &ABus) : fBus(ABus) {}
  static QDBusMessage Message(const QString &AMethod, const QVariantList &AArgs = {});
  // A call that waits for the answer, at most 2 s.
  QDBusMessage Call(const QString &AMethod, const QVariantList &AArgs = {});
  void RemoveWatch(uint AId);

  QDBusConnection fBus;
  uint fWatch = 0;       // the user-active watch that reports the next input; 0: none
  bool fAdding = false;  // AddUserActiveWatch is on its way
  bool fWanted = false;  // WatchForInput and no StopWatching since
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
