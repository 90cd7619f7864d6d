// The X server's idle time: the IDLETIME system counter of the SYNC extension
// (milliseconds since the latest input of any device), read on the
// application's own X connection (Qt's, handed in by the caller; its events
// reach the source through the application's native event filter). The next input is reported by an alarm on
// the counter that triggers when it falls back (a negative transition), so
// the program sleeps until then.
#pragma once

#include "platform/IdleActivity.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>

struct xcb_connection_t;

class TX11IdleActivity : public TIdleTimeSource, public QAbstractNativeEventFilter {
  Q_OBJECT

public:
  // Null when AConnection is null (not on X11) or the server has no SYNC
  // extension with an IDLETIME counter. AConnection is not owned.
  static std::unique_ptr<TX11IdleActivity> Open(xcb_connection_t *AConnection);
  ~TX11IdleActivity() override;

  QString Name() const override { return QStringLiteral("x11"); }
  void WatchForInput() override;
  void StopWatching() override;
  std::optional<std::int64_t> IdleMs() override;

  bool nativeEventFilter(const QByteArray &AEventType, void *AMessage, qintptr *AResult) override;

private:
  TX11IdleActivity(xcb_connection_t *AConnection, std::uint32_t ACounter, std::uint8_t AFirstEvent);

  xcb_connection_t *fConnection;
  std::uint32_t fCounter;    // IDLETIME
  std::uint8_t fFirstEvent;  // the SYNC extension's first event code
  std::uint32_t fAlarm = 0;  // the armed alarm; 0: none
};
