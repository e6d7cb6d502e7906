/*
 * Describes things on disk as CrossFile records for sending. Each converter takes one kind of
 * source, checks that its file exists, is no folder and can be read, and throws CrossFileError
 * otherwise. listDirectoryFiles walks a whole folder tree instead, with an explicit stack of open
 * folders rather than recursion. It throws only when the root cannot be opened; trouble further
 * down ends the walk and keeps the files found so far.
 */
#include "provider/cross_file_converters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include <qcoro/qcorotimer.h>

#include "common/util/file_path_string_ext.h"
#include "common/util/logger.h"
#include "common/util/logger_names.h"

namespace bryndle {
namespace {

namespace fs = std::filesystem;

// Lets the event loop run between batches of a long listing, so the window stays responsive.
constexpr int kEntriesPerBatch = 256;

Logger convertersLog() { return Logger(logger_names::selectedSendingFiles); }

fs::path toNative(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// fromStdString needs path.native() to be a std::string, which holds only on platforms whose paths
// are made of bytes.
QString fromNative(const fs::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

QString errorText(const std::error_code& error) {
  return QString::fromLocal8Bit(QByteArray::fromStdString(error.message()));
}

// The checks every converter makes before it describes a file.
QFileInfo readableFile(const QString& path) {
  QFileInfo info(path);
  if (!info.exists()) throw CrossFileError(QStringLiteral("The file does not exist: ") + path);
  if (info.isDir()) throw CrossFileError(QStringLiteral("The path is a folder: ") + path);
  if (!info.isReadable()) throw CrossFileError(QStringLiteral("The file cannot be read: ") + path);
  return info;
}

CrossFile fromDisk(const QString& path, QString name, FileType type) {
  const QFileInfo info = readableFile(path);
  return CrossFile{
      .name = std::move(name),
      .fileType = type,
      .size = info.size(),
      .path = path,
      .lastModified = info.lastModified().toUTC(),
      .lastAccessed = info.lastRead().toUTC(),
  };
}

// One open folder of the listing; the stack of them is the chain from the root down.
struct OpenFolder {
  fs::directory_iterator entries;
  QString relativePrefix;  // empty for the root, else the relative path and "/"
  // The path with its links resolved, compared to notice a link that leads back up the chain.
  fs::path canonical;
};

}  // namespace

// Does not fail on a missing file: it only leaves the modification time out, and convertPickedFile
// rejects the path later.
PickedFile pickedFileAt(const QString& path) {
  const QFileInfo info(path);
  std::optional<QDateTime> modified;
  if (info.exists()) modified = info.lastModified();
  return PickedFile{info.fileName(), path, modified};
}

namespace CrossFileConverters {

QCoro::Task<CrossFile> convertFile(QString path) {
  const QString name = fileName(path);
  co_return fromDisk(path, name, guessFileType(name));
}

// The modification time is the one the picked file carries, not read again from the disk, and no
// access time is set.
QCoro::Task<CrossFile> convertPickedFile(PickedFile file) {
  const QFileInfo info = readableFile(file.path);
  // Pickers on Windows hand over backslash paths; the type follows their last part.
  const QString lastPart = file.path.section(u'\\', -1);
  co_return CrossFile{
      .name = file.name,
      .fileType = guessFileType(lastPart),
      .size = info.size(),
      .path = file.path,
      .lastModified = file.lastModified,
  };
}

QCoro::Task<CrossFile> convertSharedItem(QString path) {
  const QString name = fileName(path);
  co_return fromDisk(path, name, guessFileType(name));
}

// The type comes from the asset's own video flag, not from the file name.
QCoro::Task<CrossFile> convertMediaAsset(plugins::MediaAsset asset) {
  CrossFile item =
      fromDisk(asset.filePath, asset.title, asset.isVideo ? FileType::video : FileType::image);
  item.asset = asset.id;
  co_return item;
}

QCoro::Task<CrossFile> convertApplication(plugins::InstalledApplication application) {
  const QFileInfo info = readableFile(application.packageFilePath);
  // The receiver reads a slash in a name as a folder: an app name is one file's name.
  QString name = application.appName.trimmed();
  name.replace(u'/', u'_').replace(u'\\', u'_');
  // " Maps/Go " with version "2.1" ends up as "Maps_Go - v2.1.apk".
  if (application.versionName) name += QStringLiteral(" - v") + *application.versionName;
  name += QStringLiteral(".apk");
  co_return CrossFile{
      .name = std::move(name),
      .fileType = FileType::apk,
      .size = info.size(),
      .thumbnail =
          application.icon && !application.icon->isEmpty() ? application.icon : std::nullopt,
      .path = application.packageFilePath,
  };
}

}  // namespace CrossFileConverters

QCoro::Task<std::vector<CrossFile>> listDirectoryFiles(QString folderPath) {
  const Logger logger = convertersLog();
  // Drops a trailing slash before the folder's own name is taken from the path.
  const QString folder = QDir::cleanPath(folderPath);
  const QString folderName = fileName(folder);

  std::error_code error;
  const fs::path root = toNative(folder);
  fs::path rootCanonical = fs::canonical(root, error);
  fs::directory_iterator first;
  // `error` is carried through these steps: once one has failed, the later ones are skipped and
  // the throw below reports it.
  if (!error) {
    if (!fs::is_directory(rootCanonical, error) && !error) {
      throw CrossFileError(QStringLiteral("The path is not a folder: ") + folder);
    }
  }
  if (!error) first = fs::directory_iterator(root, error);
  if (error) {
    throw CrossFileError(
        QStringLiteral("Cannot list the folder %1: %2").arg(folder, errorText(error)));
  }

  std::vector<OpenFolder> open;
  open.push_back({std::move(first), QString(), std::move(rootCanonical)});
  std::vector<CrossFile> files;
  int sinceBreak = 0;
  // Ends the whole listing: what was found so far is kept.
  auto stop = [&](const QString& why) {
    logger.warning(QStringLiteral("Listing stopped early in ") + folder, why);
    open.clear();
  };

  while (!open.empty()) {
    // Counts turns of the loop, finished folders included; the 256th yields to the event loop.
    if (++sinceBreak >= kEntriesPerBatch) {
      sinceBreak = 0;
      co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    // The top of the stack is listed first, so a subfolder is finished before its parent goes on.
    // The reference is not used after the push_back below, which may move the stack's elements;
    // that is why the prefix is copied.
    OpenFolder& current = open.back();
    if (current.entries == fs::directory_iterator()) {
      open.pop_back();
      continue;
    }
    const fs::directory_entry entry = *current.entries;
    const QString currentPrefix = current.relativePrefix;
    const QString relative = currentPrefix + fromNative(entry.path().filename());
    // Stepping on before the entry is handled leaves the parent at its next entry when a subfolder
    // is done. The outcome is saved because `error` is reused below: the entry already in hand is
    // still handled, and only then does a failed step end the listing.
    current.entries.increment(error);
    const bool readingFailed = static_cast<bool>(error);
    const QString readingError = readingFailed ? errorText(error) : QString();

    const fs::file_status status = fs::status(entry.path(), error);  // follows links
    const QString entryPath = folder + u'/' + relative;
    // Tested before `error`, which a missing target may set as well; otherwise one dangling link
    // would end the whole listing.
    if (status.type() == fs::file_type::not_found) {
      // A link to nothing lists as a link, not as a file.
      logger.fine(QStringLiteral("Skipping a dangling link: ") + entryPath);
    } else if (error) {
      stop(QStringLiteral("%1: %2").arg(entryPath, errorText(error)));
      break;
    } else if (fs::is_directory(status)) {
      fs::path canonical = fs::canonical(entry.path(), error);
      if (error) {
        stop(QStringLiteral("%1: %2").arg(entryPath, errorText(error)));
        break;
      }
      // Only the folders now open are compared. With root /a, a link /a/b/up to /a resolves to the
      // root and would otherwise repeat b/up without end, while a link to a folder outside the
      // chain is listed like any other.
      const bool leadsBack = std::any_of(open.begin(), open.end(), [&](const OpenFolder& above) {
        return above.canonical == canonical;
      });
      if (leadsBack) {
        stop(QStringLiteral("The link %1 leads back into a folder above it").arg(entryPath));
        break;
      }
      fs::directory_iterator inner(entry.path(), error);
      if (error) {
        stop(QStringLiteral("%1: %2").arg(entryPath, errorText(error)));
        break;
      }
      open.push_back({std::move(inner), relative + u'/', std::move(canonical)});
    } else if (fs::is_regular_file(status)) {
      // For the folder /data/photos, the entry trip/a.jpg is named "photos/trip/a.jpg", so the
      // name keeps the tree. `entryPath` keeps the real spelling for opening the file.
      QString name = folderName + u'/' + QString(relative).replace(u'\\', u'/');
      logger.info(QStringLiteral("Add file ") + name);
      const QFileInfo info(entryPath);
      // Worked out before the record below moves `name` away.
      const FileType type = guessFileType(name);
      files.push_back(CrossFile{
          .name = std::move(name),
          .fileType = type,
          .size = info.size(),
          .path = entryPath,
          .lastModified = info.lastModified().toUTC(),
          .lastAccessed = info.lastRead().toUTC(),
      });
    }
    // Pipes, sockets and devices inside a folder are not files one can send: reading a pipe
    // would hold the transfer open forever.

    if (readingFailed) {
      stop(QStringLiteral("%1: %2").arg(folder + u'/' + currentPrefix, readingError));
      break;
    }
  }
  co_return files;
}

}  // namespace bryndle
