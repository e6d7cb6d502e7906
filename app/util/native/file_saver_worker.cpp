#include "util/native/file_saver_worker.h"

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "util/native/file_name_rules.h"
#include "util/native/file_save_error.h"

#include <QDir>

#include <utility>

namespace bryndle {

namespace {
constexpr qsizetype kRememberedFolders = 1024;

const Logger& saverLog() {
  static const Logger instance{QString(logger_names::fileSaver)};
  return instance;
}
}  // namespace

FileSaverWorker::FileSaverWorker(FileWriterFactory writerFactory, Reply reply)
    : writerFactory_(std::move(writerFactory)), reply_(std::move(reply)) {}

FileSaverWorker::~FileSaverWorker() { abortAll(); }

void FileSaverWorker::open(quint64 fileId, const QString& destination, const QString& name) {
  if (!create(fileId, destination, name)) return;
  const Job& job = jobs_.at(fileId);
  FileSaverReply answer;
  answer.kind = FileSaverReply::Kind::opened;
  answer.path = job.path;
  answer.fileName = job.fileName;
  answer.localDestination = job.localDestination;
  reply_(fileId, answer);
}

void FileSaverWorker::saveWhole(quint64 fileId, const QString& destination, const QString& name,
                                const QByteArray& data,
                                const std::optional<QDateTime>& lastModified,
                                const std::optional<QDateTime>& lastAccessed) {
  if (!create(fileId, destination, name)) return;
  if (!data.isEmpty()) write(fileId, data);
  finish(fileId, lastModified, lastAccessed);
}

bool FileSaverWorker::create(quint64 fileId, const QString& destination, const QString& name) {
  FileSaverReply answer;
  if (destination.isEmpty()) {
    answer.error = QStringLiteral("No destination folder");
    reply_(fileId, answer);
    return false;
  }
  SaveTarget target;
  try {
    target = resolveSaveTarget(name);
  } catch (const PathTraversalError& error) {
    answer.error = error.message();
    answer.pathTraversal = true;
    reply_(fileId, answer);
    return false;
  }

  const QString root = QDir::cleanPath(destination);
  QString folder = root;
  for (const QString& segment : std::as_const(target.folders)) folder += u'/' + segment;
  // The segments are legal names already; this guards the rules themselves.
  if (!isInsideFolder(root, folder + u'/' + target.fileName)) {
    answer.error = PathTraversalError().message();
    answer.pathTraversal = true;
    reply_(fileId, answer);
    return false;
  }
  const auto makeFolder = [this, &folder] {
    if (QDir().mkpath(folder)) {
      // Bounded: a peer's names may ask for a new folder with every file.
      if (madeFolders_.size() >= kRememberedFolders) madeFolders_.clear();
      madeFolders_.insert(folder);
    } else {
      // Saving goes on: opening the file then fails and tells why.
      saverLog().warning(QStringLiteral("Could not create directory"), folder);
    }
  };
  bool folderRemembered = false;
  if (!target.folders.isEmpty()) {
    folderRemembered = madeFolders_.contains(folder);
    if (!folderRemembered) makeFolder();
  }

  for (int count = 1;; ++count) {
    const QString fileName = candidateFileName(target.fileName, count);
    const QString path = folder + u'/' + fileName;
    auto writer = writerFactory_();
    switch (writer->createNew(path)) {
      case FileWriter::CreateResult::created:
        jobs_.emplace(fileId, Job{std::move(writer), path, fileName,
                                  isLocal(destination) ? destination : QString()});
        return true;
      case FileWriter::CreateResult::exists:
        continue;
      case FileWriter::CreateResult::failed:
        if (std::exchange(folderRemembered, false)) {
          // The folder may have gone since it was made: made again, the same name is tried
          // once more.
          madeFolders_.remove(folder);
          makeFolder();
          --count;
          continue;
        }
        answer.error = QStringLiteral("Could not create file ") + path + QStringLiteral(": ") +
                       writer->errorString();
        reply_(fileId, answer);
        return false;
    }
  }
}

void FileSaverWorker::write(quint64 fileId, const QByteArray& data) {
  const auto job = jobs_.find(fileId);
  if (job == jobs_.end()) return;
  if (!job->second.writer->write(data)) {
    fail(fileId, QStringLiteral("Could not write file ") + job->second.path + QStringLiteral(": ") +
                     job->second.writer->errorString());
  }
}

void FileSaverWorker::flush(quint64 fileId) {
  const auto job = jobs_.find(fileId);
  if (job == jobs_.end()) return;
  if (!job->second.writer->flush()) {
    fail(fileId, QStringLiteral("Could not write file ") + job->second.path + QStringLiteral(": ") +
                     job->second.writer->errorString());
    return;
  }
  FileSaverReply answer;
  answer.kind = FileSaverReply::Kind::flushed;
  reply_(fileId, answer);
}

void FileSaverWorker::finish(quint64 fileId, const std::optional<QDateTime>& lastModified,
                             const std::optional<QDateTime>& lastAccessed) {
  const auto job = jobs_.find(fileId);
  if (job == jobs_.end()) return;
  FileWriter& writer = *job->second.writer;
  if (!writer.flush()) {
    fail(fileId, QStringLiteral("Could not write file ") + job->second.path + QStringLiteral(": ") +
                     writer.errorString());
    return;
  }
  // The times go on before the close because the file must be open for them; a failure
  // here never fails the save.
  if ((lastModified || lastAccessed) && !writer.setFileTimes(lastModified, lastAccessed)) {
    saverLog().fine(QStringLiteral("Could not set file times of ") + job->second.path);
  }
  if (!writer.close()) {
    fail(fileId, QStringLiteral("Could not write file ") + job->second.path + QStringLiteral(": ") +
                     writer.errorString());
    return;
  }
  FileSaverReply answer;
  answer.kind = FileSaverReply::Kind::finished;
  answer.path = job->second.path;
  answer.fileName = job->second.fileName;
  answer.localDestination = job->second.localDestination;
  finishedPaths_.emplace(fileId, job->second.path);
  jobs_.erase(job);
  reply_(fileId, answer);
}

void FileSaverWorker::abort(quint64 fileId) {
  if (const auto finished = finishedPaths_.find(fileId); finished != finishedPaths_.end()) {
    if (!QFile::remove(finished->second)) {
      saverLog().warning(QStringLiteral("Could not delete file"), finished->second);
    }
    finishedPaths_.erase(finished);
    return;
  }
  const auto job = jobs_.find(fileId);
  if (job == jobs_.end()) return;
  closeAndDelete(job->second);
  jobs_.erase(job);
}

void FileSaverWorker::release(quint64 fileId) { finishedPaths_.erase(fileId); }

void FileSaverWorker::abortAll() {
  for (auto& [fileId, job] : jobs_) closeAndDelete(job);
  jobs_.clear();
}

void FileSaverWorker::fail(quint64 fileId, const QString& error) {
  const auto job = jobs_.find(fileId);
  if (job == jobs_.end()) return;
  closeAndDelete(job->second);
  jobs_.erase(job);
  FileSaverReply answer;
  answer.error = error;
  reply_(fileId, answer);
}

bool FileSaverWorker::isLocal(const QString& destination) {
  if (const auto known = localDestinations_.constFind(destination);
      known != localDestinations_.cend()) {
    return *known;
  }
  if (localDestinations_.size() >= kRememberedDestinations) localDestinations_.clear();
  const bool local = isOnLocalDisk(destination);
  localDestinations_.insert(destination, local);
  return local;
}

void FileSaverWorker::closeAndDelete(Job& job) {
  job.writer->close();
  if (!job.writer->remove()) {
    saverLog().warning(QStringLiteral("Could not delete file"), job.writer->errorString());
  }
}

}  // namespace bryndle
