/*
 * Saves each received file by writing its body to a temporary file and moving that to the final
 * name once everything is written. A file id runs through create, write, flush and finish as a job
 * in jobs_; finish then turns it into an entry in finishedPaths_, which waits for release or
 * abort. A failure after creation deletes both file and job, so operations still queued for that
 * id find nothing and end without a second reply. Final names are held in the shared pendingNames_
 * from create until the move or the clean-up, which keeps files under way from choosing the same
 * one.
 */
#include "util/native/file_saver_worker.h"

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "util/native/file_name_rules.h"
#include "util/native/file_save_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <utility>

namespace bryndle {

namespace {
constexpr qsizetype kRememberedFolders = 1024;
constexpr int kTemporaryNameTries = 8;

// Unique within this process whichever worker asks; its start drawn at random, so that a name
// a run of the same process number left is almost never met.
quint64 nextUnique() {
  // Relaxed order is enough: callers need distinct numbers, not any ordering of other memory
  // between threads.
  static std::atomic<quint64> next{QRandomGenerator::system()->generate64()};
  return next.fetch_add(1, std::memory_order_relaxed);
}

const Logger& saverLog() {
  static const Logger instance{QString(logger_names::fileSaver)};
  return instance;
}
}  // namespace

// Without a shared table the worker makes its own, which then keeps names apart among its own
// files but not from another worker's.
FileSaverWorker::FileSaverWorker(FileWriterFactory writerFactory, Reply reply,
                                 std::shared_ptr<PendingFileNames> pendingNames)
    : writerFactory_(std::move(writerFactory)),
      reply_(std::move(reply)),
      pendingNames_(pendingNames ? std::move(pendingNames) : std::make_shared<PendingFileNames>()) {
}

// Files already finished stay on the disk, since abortAll goes through jobs_ and leaves
// finishedPaths_ alone.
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
  // If this write fails, the job is gone and `failed` has been answered; the finish below then
  // finds no job, so the owner still gets one reply.
  if (!data.isEmpty()) write(fileId, data);
  finish(fileId, lastModified, lastAccessed);
}

QString FileSaverWorker::makeFolder(const QString& root, const QString& folder) {
  if (!QDir().mkpath(folder)) {
    // Saving goes on: creating or moving the file then fails and tells why.
    saverLog().warning(QStringLiteral("Could not create directory"), folder);
    return folder;
  }
  // Bounded: a peer's names may ask for a new folder with every file.
  if (madeFolders_.size() >= kRememberedFolders) madeFolders_.clear();
  // A rename or hard link cannot cross file systems. With root "/d" and folder "/d/x" on the same
  // one, the file is written in "/d" and moved later; if "/d/x" is a mount of its own, it is
  // written there.
  const QString writtenIn = onOneFileSystem(root, folder) ? root : folder;
  madeFolders_.insert(folder, writtenIn);
  return writtenIn;
}

bool FileSaverWorker::create(quint64 fileId, const QString& destination, const QString& name) {
  FileSaverReply answer;
  if (destination.isEmpty()) {
    answer.error = QStringLiteral("No destination folder");
    reply_(fileId, answer);
    return false;
  }
  SaveTarget target;
  // The exception stops here and travels on as the pathTraversal flag of the reply, from which the
  // owner can tell it from other failures.
  try {
    target = resolveSaveTarget(name);
  } catch (const PathTraversalError& error) {
    answer.error = error.message();
    answer.pathTraversal = true;
    reply_(fileId, answer);
    return false;
  }

  // Cleaning drops a trailing slash, so "/d/" with the folders "x" and "y" gives "/d/x/y" below.
  const QString root = QDir::cleanPath(destination);
  Job job;
  job.root = root;
  job.folder = root;
  for (const QString& segment : std::as_const(target.folders)) job.folder += u'/' + segment;
  // The segments are legal names already; this guards the rules themselves.
  if (!isInsideFolder(root, job.folder + u'/' + target.fileName)) {
    answer.error = PathTraversalError().message();
    answer.pathTraversal = true;
    reply_(fileId, answer);
    return false;
  }
  QString writtenIn = root;
  if (!target.folders.isEmpty()) {
    const auto known = madeFolders_.constFind(job.folder);
    job.folderRemembered = known != madeFolders_.cend();
    writtenIn = job.folderRemembered ? *known : makeFolder(root, job.folder);
  }

  // No look at the disk here: a final name that turns out to be taken is settled by the move.
  job.legalName = target.fileName;
  // From here the name is taken for other files under way, so every way out must release it: the
  // failure below, place, or closeAndDelete.
  const PendingFileNames::Choice choice = pendingNames_->hold(job.folder, job.legalName);
  job.count = choice.count;
  job.fileName = choice.fileName;
  job.path = choice.path;
  job.localDestination = isLocal(destination) ? destination : QString();

  // The process id goes into the temporary name, where the Unix clean-up reads it to spare files
  // of a process that still runs.
  static const qint64 processId = QCoreApplication::applicationPid();
  for (int attempt = 1;; ++attempt) {
    auto writer = writerFactory_();
    const QString temporary = writtenIn + u'/' + temporaryFileName(processId, nextUnique());
    const FileWriter::CreateResult created = writer->createNew(temporary);
    if (created == FileWriter::CreateResult::created) {
      job.writer = std::move(writer);
      jobs_.emplace(fileId, std::move(job));
      return true;
    }
    // A name of ours that a run of this process number left, once in a great while.
    if (created == FileWriter::CreateResult::exists && attempt < kTemporaryNameTries) continue;
    // The exchange clears the flag, so a remembered folder is made again once per file. place
    // tests the same flag: a retry spent here is not available there.
    if (created == FileWriter::CreateResult::failed && std::exchange(job.folderRemembered, false)) {
      // The folder may have gone since it was made: made again, the file is tried once more.
      madeFolders_.remove(job.folder);
      writtenIn = makeFolder(root, job.folder);
      continue;
    }
    // The job never reached jobs_, so closeAndDelete will not release this name.
    pendingNames_->release(job.path);
    // The text for a taken name is built from EEXIST because the Unix writer sets no error string
    // when it answers `exists`.
    answer.error = QStringLiteral("Could not create file ") + job.path + QStringLiteral(": ") +
                   (created == FileWriter::CreateResult::exists ? qt_error_string(EEXIST)
                                                                : writer->errorString());
    reply_(fileId, answer);
    return false;
  }
}

// Needs a writer that has been flushed and closed. When it returns false, fail has erased the job
// and the reference passed in is dead.
bool FileSaverWorker::place(quint64 fileId, Job& job) {
  while (true) {
    switch (job.writer->moveTo(job.path)) {
      case FileWriter::CreateResult::created:
        // The file now stands under this name, so the disk itself turns away later moves to it.
        pendingNames_->release(job.path);
        return true;
      case FileWriter::CreateResult::exists: {
        // Taken on the disk, by an earlier file or meanwhile: the next free name.
        pendingNames_->release(job.path);
        // The search goes on after the number just tried: if "a.txt" had count 1, it starts at 2
        // and may return 3 when "a (2).txt" is held by another file.
        const PendingFileNames::Choice next =
            pendingNames_->hold(job.folder, job.legalName, job.count + 1);
        job.count = next.count;
        job.fileName = next.fileName;
        job.path = next.path;
        continue;
      }
      case FileWriter::CreateResult::failed:
        if (std::exchange(job.folderRemembered, false)) {
          // The folder may have gone since it was made: made again, the move is tried again.
          madeFolders_.remove(job.folder);
          makeFolder(job.root, job.folder);
          continue;
        }
        fail(fileId, QStringLiteral("Could not create file ") + job.path + QStringLiteral(": ") +
                         job.writer->errorString());
        return false;
    }
  }
}

// An unknown id is ignored, because chunks may still be queued behind a write that failed or an
// abort.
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

// Flush comes before the times because a later write would change the modification time again. The
// move comes last, so the final name appears on a complete file.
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
  // A writer whose file has no name yet puts the real close off until moveTo, so a close error can
  // also surface in place.
  if (!writer.close()) {
    fail(fileId, QStringLiteral("Could not write file ") + job->second.path + QStringLiteral(": ") +
                     writer.errorString());
    return;
  }
  if (!place(fileId, job->second)) return;
  FileSaverReply answer;
  answer.kind = FileSaverReply::Kind::finished;
  answer.path = job->second.path;
  answer.fileName = job->second.fileName;
  answer.localDestination = job->second.localDestination;
  // Recorded before the reply goes out, so an abort sent before the owner hears of the finish
  // still finds the file to delete.
  finishedPaths_.emplace(fileId, job->second.path);
  jobs_.erase(job);
  reply_(fileId, answer);
}

// Sends no reply. The id may belong to a finished file, a job or neither; the last happens when
// the file failed first.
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

// Until this call the path stays in the map, and an abort for the id would delete the finished
// file.
void FileSaverWorker::release(quint64 fileId) { finishedPaths_.erase(fileId); }

void FileSaverWorker::abortAll() {
  for (auto& [fileId, job] : jobs_) closeAndDelete(job);
  jobs_.clear();
}

void FileSaverWorker::removeLeftovers(const QStringList& folders) {
  QStringList cleaned;
  for (const QString& folder : folders) {
    // A content URI, as Android uses, is not a path that can be listed as a folder.
    if (folder.isEmpty() || folder.startsWith(QLatin1String("content://"))) continue;
    const QString clean = QDir::cleanPath(folder);
    // Compared after cleaning, so "/d" and "/d/" are searched once.
    if (cleaned.contains(clean)) continue;
    cleaned.append(clean);
    if (const int removed = removeLeftoverFiles(clean); removed > 0) {
      saverLog().info(QStringLiteral("Removed %1 unfinished files of an earlier run from %2")
                          .arg(removed)
                          .arg(clean));
    }
  }
}

// Callers build the error text before calling, since closing and removing the file may overwrite
// the writer's own. Iterators and references to the job are invalid afterwards.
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
  // The key is the destination as given, not cleaned, so two spellings of one folder are asked
  // about separately.
  if (const auto known = localDestinations_.constFind(destination);
      known != localDestinations_.cend()) {
    return *known;
  }
  if (localDestinations_.size() >= kRememberedDestinations) localDestinations_.clear();
  const bool local = isOnLocalDisk(destination);
  localDestinations_.insert(destination, local);
  return local;
}

// Leaves the entry in jobs_ for the caller to erase. The result of close is ignored because the
// data is being thrown away.
void FileSaverWorker::closeAndDelete(Job& job) {
  pendingNames_->release(job.path);
  job.writer->close();
  if (!job.writer->remove()) {
    saverLog().warning(QStringLiteral("Could not delete file"), job.writer->errorString());
  }
}

}  // namespace bryndle
