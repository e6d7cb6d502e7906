#include "provider/load_selection_from_args_action.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/traced_error.h"
#include "provider/shared_items.h"

namespace bryndle {
namespace {

enum class PathKind { missing, file, directory };

class PathCheckError : public TracedError {
 public:
  using TracedError::TracedError;
};

PathKind pathKind(const QString& path) {
  // A NUL would cut the path short and make us look at another one.
  if (path.contains(QChar(u'\0'))) {
    throw PathCheckError(QStringLiteral("A path argument holds a NUL character"));
  }
  std::error_code error;
  const auto status = std::filesystem::status(QFile::encodeName(path).toStdString(), error);
  if (status.type() == std::filesystem::file_type::not_found) return PathKind::missing;
  if (error) {
    throw PathCheckError(QStringLiteral("Cannot check the path argument: %1")
                             .arg(QString::fromStdString(error.message())));
  }
  if (status.type() == std::filesystem::file_type::directory) return PathKind::directory;
  // Anything else that exists (a regular file, or a device the user named on purpose) is
  // handed to the selection, which reports what it cannot read.
  return PathKind::file;
}

QCoro::Task<> addSharedItems(QString json, std::shared_ptr<SendItemSelection> selection) {
  const SharedItems items = readSharedItems(json);
  if (items.content && !items.content->trimmed().isEmpty()) selection->addMessage(*items.content);
  std::vector<QString> paths;
  for (const auto& attachment : items.attachments) paths.push_back(attachment.path);
  co_await selection->addFiles(std::move(paths), CrossFileConverterKind::sharedItem);
}

void logReadingStopped(const QString& error) {
  Logger(logger_names::init).warning(QStringLiteral("Reading the start arguments stopped"), error);
}

}  // namespace

QCoro::Task<bool> LoadSelectionFromArgsAction::reduce(
    std::shared_ptr<SendItemSelection> selection) {
  const QStringList arguments = args;
  bool nextIsShare = false;
  bool added = false;
  try {
    for (const QString& argument : arguments) {
      if (argument == QLatin1String("--share")) {
        nextIsShare = true;
        continue;
      }
      if (nextIsShare) {
        co_await addSharedItems(argument, selection);
        nextIsShare = false;
        added = true;
        continue;
      }
      if (argument.startsWith(QLatin1Char('-'))) continue;
      // An empty path would name the current folder and offer all of it for sending.
      if (argument.isEmpty()) continue;
      const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(argument));
      switch (pathKind(absolute)) {
        case PathKind::missing:
          break;
        case PathKind::file: {
          // A named list: GCC 12 cannot keep a braced list or a temporary in a co_await.
          std::vector<QString> file(1, absolute);
          co_await selection->addFiles(std::move(file), CrossFileConverterKind::file);
          added = true;
          break;
        }
        case PathKind::directory:
          co_await selection->addDirectory(absolute);
          added = true;
          break;
      }
    }
  } catch (...) {
    logReadingStopped(currentExceptionText());
  }
  co_return added;
}

}  // namespace bryndle
