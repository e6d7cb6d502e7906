#include "provider/shared_preferences_file.h"

#include <QFile>
#include <QFileInfo>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "provider/persistence_error.h"
#include "util/atomic_file.h"

namespace bryndle {

namespace {

const Logger& preferencesFileLog() {
  static const Logger instance(logger_names::persistenceService);
  return instance;
}

[[noreturn]] void fail(const QString& message) { throw PersistenceError(message.toStdString()); }

bool isBlank(const QByteArray& bytes) { return bytes.trimmed().isEmpty(); }

}  // namespace

SharedPreferencesFile::SharedPreferencesFile(QString path, bool beautify)
    : path_(std::move(path)), beautify_(beautify) {}

SharedPreferencesPortable::SharedPreferencesPortable(const QString& executableFolder)
    : SharedPreferencesFile(executableFolder + QStringLiteral("/settings.json"), true) {}

bool SharedPreferencesFile::exists() const { return QFileInfo::exists(path_); }

const nlohmann::ordered_json& SharedPreferencesFile::getAll() {
  if (!cache_) load();
  return *cache_;
}

void SharedPreferencesFile::load() {
  QFile file(path_);
  if (!file.exists()) {
    cache_ = nlohmann::ordered_json::object();
    return;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    fail(QStringLiteral("Cannot read the settings file %1: %2").arg(path_, file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  file.close();
  if (isBlank(bytes)) {
    cache_ = nlohmann::ordered_json::object();
    return;
  }
  auto parsed = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(),
                                              nullptr, false);
  if (parsed.is_object()) {
    cache_ = std::move(parsed);
    return;
  }
  const QString aside = corruptCopyPath(path_);
  if (!QFile::rename(path_, aside)) {
    fail(QStringLiteral("The settings file %1 is not a JSON object and cannot be moved aside")
             .arg(path_));
  }
  preferencesFileLog().warning(
      QStringLiteral("The settings file is not a JSON object; starting a new one, the old one is "
                     "kept as %1")
          .arg(aside));
  cache_ = nlohmann::ordered_json::object();
}

void SharedPreferencesFile::write(const nlohmann::ordered_json& next) {
  // Bytes that are not UTF-8 (a hand-edited file) are replaced rather than failing the write.
  const std::string text =
      next.dump(beautify_ ? 2 : -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  if (const auto error = writeFileAtomically(path_, QByteArray::fromStdString(text), true)) {
    fail(QStringLiteral("Cannot write the settings file %1: %2").arg(path_, *error));
  }
}

void SharedPreferencesFile::setValue(const std::string& name, nlohmann::ordered_json value) {
  nlohmann::ordered_json next = getAll();
  next[name] = std::move(value);
  write(next);
  cache_ = std::move(next);
}

void SharedPreferencesFile::remove(const std::string& name) {
  nlohmann::ordered_json next = getAll();
  next.erase(name);
  write(next);
  cache_ = std::move(next);
}

std::optional<QString> SharedPreferencesFile::backUp() {
  if (!exists()) return std::nullopt;
  const QString copy = corruptCopyPath(path_);
  if (!QFile::copy(path_, copy)) {
    fail(QStringLiteral("Cannot keep a copy of the settings file %1").arg(path_));
  }
  QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return copy;
}

}  // namespace bryndle
