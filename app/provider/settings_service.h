#pragma once

#include <QMetaObject>

#include <optional>

#include <qcoro/qcorotask.h>

#include "core/service.h"
#include "model/settings_state.h"

namespace bryndle {

class IsolateController;
class PersistenceService;

// The settings that screens and services watch, read once from the store and replaced by a
// copy on every change. Each setter writes the file first; when that throws, the state stays.
class SettingsService : public Service<SettingsState> {
 public:
  // `persistence` lives for the whole process.
  explicit SettingsService(PersistenceService& persistence, QObject* parent = nullptr);

  QCoro::Task<void> setAlias(QString alias);
  QCoro::Task<void> setPort(int port);
  QCoro::Task<void> setHttps(bool https);
  QCoro::Task<void> setTheme(ThemeMode theme);
  QCoro::Task<void> setColorMode(ColorMode colorMode);
  QCoro::Task<void> setLocale(std::optional<QString> languageTag);

 private:
  PersistenceService& persistence_;
};

// The change hook toward the workers: after every replacement of the settings the discovery
// settings go to the controller, which publishes them only when they differ from what the
// workers last received. Alias, port and https travel with the server state instead.
QMetaObject::Connection connectSettingsToWorkers(SettingsService& settings,
                                                 IsolateController& controller);

}  // namespace bryndle
