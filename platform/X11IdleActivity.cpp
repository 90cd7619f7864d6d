#include "platform/X11IdleActivity.h"

#include <QCoreApplication>

#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

std::int64_t FromSyncInt(const xcb_sync_int64_t &AValue) {
  return (static_cast<std::int64_t>(AValue.hi) << 32) | AValue.lo;
}

// The IDLETIME system counter; 0 when the server has none. The list is read
// from the reply's bytes: each entry is the counter (4 bytes), its resolution
// (8), the name's length (2) and the name, padded to 4 bytes. libxcb's own
// iterator takes the entry's head for 16 bytes (the 64-bit member aligns it)
// and reads every name two bytes off.
std::uint32_t FindIdleCounter(xcb_connection_t *AConnection) {
  xcb_sync_list_system_counters_reply_t *list =
      xcb_sync_list_system_counters_reply(AConnection, xcb_sync_list_system_counters(AConnection), nullptr);
  if (!list) return 0;
  const auto *entry = reinterpret_cast<const std::uint8_t *>(list + 1);
  const std::uint8_t *const end = entry + std::size_t{list->length} * 4;
  constexpr std::size_t kHead = 14;
  std::uint32_t counter = 0;
  for (std::uint32_t i = 0; i < list->counters_len && end - entry >= std::ptrdiff_t{kHead}; ++i) {
    std::uint32_t id = 0;
    std::uint16_t length = 0;
    std::memcpy(&id, entry, sizeof id);
    std::memcpy(&length, entry + 12, sizeof length);
    if (end - entry < std::ptrdiff_t(kHead + length)) break;
    if (length == 8 && std::memcmp(entry + kHead, "IDLETIME", 8) == 0) {
      counter = id;
      break;
    }
    entry += (kHead + length + 3) & ~std::size_t{3};
  }
  std::free(list);
  return counter;
}

}  // namespace

std::unique_ptr<TX11IdleActivity> TX11IdleActivity::Open(xcb_connection_t *AConnection) {
  if (!AConnection) {
    qCInfo(lcPresence) << "Not on X11, so no X idle time.";
    return nullptr;
  }
  const xcb_query_extension_reply_t *sync = xcb_get_extension_data(AConnection, &xcb_sync_id);
  if (!sync || !sync->present) {
    qCInfo(lcPresence) << "The X server has no SYNC extension.";
    return nullptr;
  }
  xcb_sync_initialize_reply_t *version = xcb_sync_initialize_reply(
      AConnection, xcb_sync_initialize(AConnection, XCB_SYNC_MAJOR_VERSION, XCB_SYNC_MINOR_VERSION), nullptr);
  if (!version) {
    qCInfo(lcPresence) << "The X server's SYNC extension does not answer.";
    return nullptr;
  }
  std::free(version);
  const std::uint32_t counter = FindIdleCounter(AConnection);
  if (!counter) {
    qCInfo(lcPresence) << "The X server has no IDLETIME counter.";
    return nullptr;
  }
  std::unique_ptr<TX11IdleActivity> source(new TX11IdleActivity(AConnection, counter, sync->first_event));
  if (!source->IdleMs()) return nullptr;
  return source;
}

TX11IdleActivity::TX11IdleActivity(xcb_connection_t *AConnection, std::uint32_t ACounter, std::uint8_t AFirstEvent)
    : fConnection(AConnection), fCounter(ACounter), fFirstEvent(AFirstEvent) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

TX11IdleActivity::~TX11IdleActivity() {
  if (QCoreApplication *app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
  StopWatching();
}

std::optional<std::int64_t> TX11IdleActivity::IdleMs() {
  xcb_sync_query_counter_reply_t *reply =
      xcb_sync_query_counter_reply(fConnection, xcb_sync_query_counter(fConnection, fCounter), nullptr);
  if (!reply) return std::nullopt;
  const std::int64_t idle = FromSyncInt(reply->counter_value);
  std::free(reply);
  return idle;
}

void TX11IdleActivity::WatchForInput() {
  if (fAlarm) return;
  // The counter falls to 0 at every input: an alarm on its negative
  // transition through 1 ms triggers at the next one.
  fAlarm = xcb_generate_id(fConnection);
  const std::uint32_t mask = XCB_SYNC_CA_COUNTER | XCB_SYNC_CA_VALUE_TYPE | XCB_SYNC_CA_VALUE | XCB_SYNC_CA_TEST_TYPE |
                             XCB_SYNC_CA_DELTA | XCB_SYNC_CA_EVENTS;
  // In the order of the mask's bits; 64-bit values as high, low.
  const std::uint32_t values[] = {
      fCounter, XCB_SYNC_VALUETYPE_ABSOLUTE, 0, 1, XCB_SYNC_TESTTYPE_NEGATIVE_TRANSITION, 0, 0, 1};
  xcb_sync_create_alarm(fConnection, fAlarm, mask, values);
  xcb_flush(fConnection);
}

void TX11IdleActivity::StopWatching() {
  if (!fAlarm) return;
  xcb_sync_destroy_alarm(fConnection, fAlarm);
  xcb_flush(fConnection);
  fAlarm = 0;
}

bool TX11IdleActivity::nativeEventFilter(const QByteArray &AEventType, void *AMessage, qintptr *) {
  if (!fAlarm || AEventType != "xcb_generic_event_t") return false;
  const auto *event = static_cast<const xcb_generic_event_t *>(AMessage);
  if ((event->response_type & 0x7F) != fFirstEvent + XCB_SYNC_ALARM_NOTIFY) return false;
  const auto *notify = static_cast<const xcb_sync_alarm_notify_event_t *>(AMessage);
  if (notify->alarm != fAlarm) return false;
  // One report per watch; the alarm is not needed until the next.
  StopWatching();
  // Not from inside the X event dispatch: the request may call back into the connection.
  QMetaObject::invokeMethod(this, &TX11IdleActivity::Input, Qt::QueuedConnection);
  return true;
}
