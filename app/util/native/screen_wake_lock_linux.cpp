/*
 * Keeps the screen on through the session's screen saver service on D-Bus. enable() sends Inhibit
 * without waiting, and the cookie in the answer is what disable() or the destructor later hands
 * back with UnInhibit. Without a session bus or after an error reply no cookie is held, and
 * nothing is reported.
 */
#include "util/native/screen_wake_lock_linux.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace bryndle {
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// Only a bus that the session names: asking for one without it would try to start a bus.
std::optional<QDBusConnection> sessionBus() {
  if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) return std::nullopt;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  return bus;
}

}  // namespace

DbusScreenWakeLock::DbusScreenWakeLock(QObject* parent) : QObject(parent) {}

DbusScreenWakeLock::~DbusScreenWakeLock() {
  if (cookie_) release(*cookie_);
}

void DbusScreenWakeLock::enable() {
  wanted_ = true;
  const std::optional<QDBusConnection> bus = sessionBus();
  if (!bus) return;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
  call << QStringLiteral("Bryndle") << QStringLiteral("Files are being transferred");
  // The watcher is a child of this object and the connection is bound to it, so the handler cannot
  // run once it is destroyed.
  auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    const QDBusPendingReply<uint> reply = *done;
    if (reply.isError()) return;
    // The answer may come after the screen was let go, or after a newer request.
    if (wanted_ && !cookie_) {
      cookie_ = reply.value();
    } else {
      // With enable, disable, enable before any answer, two requests are out: the first cookie is
      // kept, the second given back here.
      release(reply.value());
    }
  });
}

void DbusScreenWakeLock::disable() {
  // Cleared even when there is no cookie yet, so that an answer still on its way is released on
  // arrival.
  wanted_ = false;
  if (!cookie_) return;
  release(*cookie_);
  cookie_.reset();
}

void DbusScreenWakeLock::release(uint cookie) {
  const std::optional<QDBusConnection> bus = sessionBus();
  if (!bus) return;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
  call << cookie;
  bus->asyncCall(call);
}

std::shared_ptr<ScreenWakeLock> createScreenWakeLock() {
  return std::make_shared<DbusScreenWakeLock>();
}

}  // namespace bryndle
