// TActivitySource: where the panel learns that the person at the desk is
// active (keyboard, pointer, buttons, wheel, anywhere on the desktop).
//
// Sources, tried in this order by MakeActivitySource:
//   - "gnome": org.gnome.Mutter.IdleMonitor on the session bus (GNOME under
//     Wayland and X11); event-driven, and never waits for the compositor;
//   - "x11": the X server's IDLETIME counter of the SYNC extension, with an
//     alarm on it, on the application's own X connection; event-driven;
//   - "pointer": the pointer's screen position, sampled every 100 ms while
//     watching. Only pointer movement counts, and under Wayland only over the
//     program's own windows.
// An event-driven source lets the program sleep while nobody is active. On a
// platform without a screen (offscreen, minimal) only the pointer is used.
//
// This layer stays below the GUI (Qt Core and D-Bus only): what only Qt's GUI
// can tell (is there a screen, the X connection, the pointer's position) is
// handed in by the caller as a TDesktop.
#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct xcb_connection_t;

// Which source is in use, and what went wrong with the others (info level).
Q_DECLARE_LOGGING_CATEGORY(lcPresence)

class TActivitySource : public QObject {
  Q_OBJECT

public:
  using QObject::QObject;

  // The short name the log shows: "gnome", "x11" or "pointer".
  virtual QString Name() const = 0;
  // Reports the person's next input with Input(), once per call.
  virtual void WatchForInput() = 0;
  // Takes back WatchForInput.
  virtual void StopWatching() = 0;
  // A presence request went out just now; InputSinceMark asks about the time after it.
  virtual void Mark() = 0;
  // Whether the person gave input since the latest Mark, which was AMarkAgoMs ms ago.
  // False when the source cannot tell.
  virtual bool InputSinceMark(std::int64_t AMarkAgoMs) = 0;

signals:
  void Input();
};

// The pointer's screen position; none where the platform cannot tell it.
using TPointerReader = std::function<std::optional<QPoint>()>;

// What the desktop the program runs on offers, as the GUI knows it.
struct TDesktop {
  // False on a platform without a screen (offscreen, minimal): nobody sits at
  // this program, and the session's idle time, if the bus offers one, belongs
  // to another desktop.
  bool HasScreen = false;
  // The application's own X connection; null when not on X11.
  xcb_connection_t *X11 = nullptr;
  // Where the pointer sampling reads the pointer.
  TPointerReader ReadPointer;
};

using TActivitySourceReady = std::function<void(std::unique_ptr<TActivitySource>)>;
// Hands AReady the first source ADesktop offers, in the order above (never
// null), and logs which one. Without a screen at once; with one, once the
// session bus has answered whether it has an idle monitor: the question does
// not wait, and a monitor that does not answer within 10 s counts as none.
// Nothing is handed once AContext is gone.
void MakeActivitySource(const TDesktop &ADesktop, QObject *AContext, TActivitySourceReady AReady);
