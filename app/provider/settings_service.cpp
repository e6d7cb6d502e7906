/*
 * Keeps the watched settings in step with the store and passes the discovery part on to the
 * workers' controller. The state is read once at construction; after that a setter awaits its
 * write, copies the state as it then is, changes one field and publishes the copy with setState.
 * The controller is fed by a watcher on that same state, so a setter needs no call of its own to
 * reach it.
 */
#include "provider/settings_service.h"

#include <QPointer>

#include "provider/isolate/isolate_controller.h"
#include "provider/persistence_service.h"

namespace bryndle {

// The base class is built before `persistence_` is bound, so the first state has to be read
// through the parameter.
SettingsService::SettingsService(PersistenceService& persistence, QObject* parent)
    : Service(persistence.readSettingsState(), parent), persistence_(persistence) {}

// Each setter re-reads the state after the write: another change may have landed meanwhile.
QCoro::Task<void> SettingsService::setAlias(QString alias) {
  // The service may be destroyed while the write is awaited. The pointer is then null, and the
  // coroutine ends before it touches the state of a dead object.
  QPointer<SettingsService> self(this);
  co_await persistence_.setAlias(alias);
  if (!self) co_return;
  SettingsState next = state();
  next.alias = alias;
  setState(std::move(next));
}

QCoro::Task<void> SettingsService::setPort(int port) {
  QPointer<SettingsService> self(this);
  co_await persistence_.setPort(port);
  if (!self) co_return;
  SettingsState next = state();
  next.port = port;
  setState(std::move(next));
}

QCoro::Task<void> SettingsService::setHttps(bool https) {
  QPointer<SettingsService> self(this);
  co_await persistence_.setHttps(https);
  if (!self) co_return;
  SettingsState next = state();
  next.https = https;
  setState(std::move(next));
}

QCoro::Task<void> SettingsService::setTheme(ThemeMode theme) {
  QPointer<SettingsService> self(this);
  co_await persistence_.setTheme(theme);
  if (!self) co_return;
  SettingsState next = state();
  next.theme = theme;
  setState(std::move(next));
}

QCoro::Task<void> SettingsService::setColorMode(ColorMode colorMode) {
  QPointer<SettingsService> self(this);
  co_await persistence_.setColorMode(colorMode);
  if (!self) co_return;
  SettingsState next = state();
  next.colorMode = colorMode;
  setState(std::move(next));
}

QCoro::Task<void> SettingsService::setLocale(std::optional<QString> languageTag) {
  QPointer<SettingsService> self(this);
  co_await persistence_.setLocale(languageTag);
  if (!self) co_return;
  SettingsState next = state();
  // The state keeps only "en": a tag such as "de" goes to the store as passed but is held here as
  // no value. An empty optional compares unequal to the text and stays empty.
  next.locale = languageTag == QStringLiteral("en") ? languageTag : std::nullopt;
  setState(std::move(next));
}

QMetaObject::Connection connectSettingsToWorkers(SettingsService& settings,
                                                 IsolateController& controller) {
  // The callback holds a guarded pointer, so a change reported after the controller is gone does
  // nothing.
  QPointer<IsolateController> target(&controller);
  return settings.watch(&controller, [target](const SettingsState& state) {
    if (!target) return;
    // An absent list stays absent instead of turning into an empty one, so the two remain distinct
    // for the controller.
    const auto toList = [](const std::optional<std::vector<QString>>& list) {
      return list ? std::optional<QStringList>(QStringList(list->begin(), list->end()))
                  : std::nullopt;
    };
    target->publishSettings(toList(state.networkWhitelist), toList(state.networkBlacklist),
                            state.multicastGroup, state.discoveryTimeout);
  });
}

}  // namespace bryndle
