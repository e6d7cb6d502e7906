#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include <exception>

#include "common/util/logger.h"
#include "provider/persistence_service.h"
#include "support/event_loop.h"
#include "support/log_capture.h"
#include "util/fake_data_protection.h"

namespace bryndle::test {

// Runs a task to its end on the event loop, bounded, and rethrows what it threw.
template <class T>
void finishTask(QCoro::Task<T> task) {
  bool done = false;
  std::exception_ptr error;
  auto runner = [](QCoro::Task<T> inner, bool* finished,
                   std::exception_ptr* failure) -> QCoro::Task<void> {
    try {
      co_await std::move(inner);
    } catch (...) {
      *failure = std::current_exception();
    }
    *finished = true;
  };
  auto running = runner(std::move(task), &done, &error);
  ASSERT_TRUE(processEventsUntil([&] { return done; }));
  if (error) std::rethrow_exception(error);
}

inline StoredSecurityContext fakeSecurityContext(const QString& tag) {
  return {QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\nKEY") + tag,
          QStringLiteral("-----BEGIN PUBLIC KEY-----\nPUB") + tag,
          QStringLiteral("-----BEGIN CERTIFICATE-----\nCERT") + tag, QStringLiteral("HASH") + tag};
}

// Settings folders in a temporary folder and fakes for everything the store reaches out to.
class SettingsFolderFixture : public ::testing::Test {
 protected:
  SettingsFolderFixture() {
    locations.appDataFolder = dir.path() + QStringLiteral("/config");
    locations.executableFolder = dir.path() + QStringLiteral("/program");
    QDir().mkpath(locations.executableFolder);
  }

  PersistenceOptions options() {
    PersistenceOptions result;
    result.locations = locations;
    result.platform = platform;
    result.dynamicColorsAvailable = dynamicColors;
    result.protection = protection;
    result.generateAlias = [] { return QStringLiteral("Linux-1234"); };
    result.generateSecurityContext = [this] {
      ++generatedContexts;
      return fakeSecurityContext(QString::number(generatedContexts));
    };
    result.systemAnimationsEnabled = [this] {
      ++animationQueries;
      return systemAnimations;
    };
    result.createSendToEntry = [this] {
      ++sendToEntries;
      return false;
    };
    result.enableAutoStart = [this](bool hidden) {
      autoStarts.push_back(hidden);
      return true;
    };
    return result;
  }

  std::unique_ptr<PersistenceService> open() { return PersistenceService::initialize(options()); }

  static void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
  }

  static QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }

  static nlohmann::ordered_json readJson(const QString& path) {
    const QByteArray bytes = readFile(path);
    return nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(),
                                         nullptr, false);
  }

  // Settings members as the store writes them: the prefix, then the key.
  static QByteArray settings(
      std::initializer_list<std::pair<const char*, nlohmann::ordered_json>> members) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [key, value] : members) json[std::string(kSettingsKeyPrefix) + key] = value;
    return QByteArray::fromStdString(json.dump());
  }

  QStringList corruptCopies(const QString& file) const {
    const QFileInfo info(file);
    return info.absoluteDir().entryList({info.fileName() + QStringLiteral(".corrupt-*")},
                                        QDir::Files);
  }

  QTemporaryDir dir;
  SettingsLocations locations;
  PlatformEnvironment platform{TargetPlatform::Linux, QStringLiteral("x11")};
  bool dynamicColors = false;
  bool systemAnimations = true;
  std::shared_ptr<FakeDataProtection> protection = std::make_shared<FakeDataProtection>();
  int generatedContexts = 0;
  int animationQueries = 0;
  int sendToEntries = 0;
  std::vector<bool> autoStarts;
};

}  // namespace bryndle::test
