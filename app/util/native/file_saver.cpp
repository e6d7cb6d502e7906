#include "util/native/file_saver.h"

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "util/native/file_save_error.h"
#include "util/native/file_saver_worker.h"
#include "util/native/saving_file.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace bryndle {

namespace detail {

// The saver thread's work: operations in the order they were posted, run until one posted with
// `stop` has run.
struct SaverQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<std::function<void()>> operations;
  bool stopping = false;

  void post(std::function<void()> operation, bool stop = false) {
    {
      const std::lock_guard lock(mutex);
      operations.push_back(std::move(operation));
      stopping = stopping || stop;
    }
    wake.notify_one();
  }

  void run() {
    // Two lists that trade places, so that neither is allocated again.
    std::vector<std::function<void()>> batch;
    std::unique_lock lock(mutex);
    while (true) {
      wake.wait(lock, [this] { return !operations.empty() || stopping; });
      if (operations.empty()) return;  // stopping, and everything before the stop has run
      batch.swap(operations);
      lock.unlock();
      for (auto& operation : batch) operation();
      batch.clear();  // what the operations hold goes on this thread, as the files they made
      lock.lock();
    }
  }
};

}  // namespace detail

namespace {
constexpr int kShutdownWaitMs = 10000;

FileSaver::Clock steadyClock() {
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  return [timer] { return timer->elapsed(); };
}
}  // namespace

FileSaver::FileSaver(QObject* parent)
    : FileSaver([] { return std::make_unique<LocalFileWriter>(); }, steadyClock(), parent) {}

FileSaver::FileSaver(FileWriterFactory writerFactory, Clock clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)), queue_(std::make_shared<detail::SaverQueue>()) {
  thread_ = QThread::create([queue = queue_] { queue->run(); });
  thread_->setObjectName(QStringLiteral("FileSaver"));
  // Both workers hold the names of every file under way, whichever of them writes it.
  auto pendingNames = std::make_shared<PendingFileNames>();
  here_ = std::make_unique<FileSaverWorker>(
      writerFactory, [this](quint64, FileSaverReply reply) { hereReply_ = std::move(reply); },
      pendingNames);
  // Replies are values handed to this object's thread; the pointer stays valid because the
  // worker's thread is joined before this object goes.
  worker_ = new FileSaverWorker(
      std::move(writerFactory),
      [this](quint64 fileId, FileSaverReply reply) {
        QMetaObject::invokeMethod(
            this,
            [this, fileId, reply = std::move(reply)] {
              learnDestination(reply);
              const QPointer<SavingFile> file = files_.value(fileId);
              if (file) file->handleReply(reply);
            },
            Qt::QueuedConnection);
      },
      std::move(pendingNames));
  thread_->start();
}

FileSaver::~FileSaver() {
  // Runs after everything posted before it, so the partial files of files still open are
  // deleted even when their aborts are still queued.
  queue_->post([worker = worker_] { worker->abortAll(); }, /*stop=*/true);
  if (thread_->wait(QDeadlineTimer(kShutdownWaitMs))) {
    delete worker_;
    delete thread_;
  } else {
    // A running thread must never be destroyed; it is left to the end of the process.
    Logger(QString(logger_names::fileSaver))
        .severe(QStringLiteral("File saver thread did not stop"));
  }
  const auto files = files_;
  files_.clear();
  for (const QPointer<SavingFile>& file : files) {
    if (file) file->handleSaverStopped();
  }
}

QCoro::Task<std::unique_ptr<SavingFile>> FileSaver::open(FileSaveRequest request) {
  // Owned by this frame until it is handed out: a caller that gives up while the file is
  // being created destroys it, and that deletes the new file.
  std::unique_ptr<SavingFile> file = start(std::move(request));
  file->postOpen();
  const AnswerChannel<bool> opened = file->opened_;
  const std::optional<bool> ok = co_await opened.wait();
  if (!ok) throw FileSaveError(QStringLiteral("The file saver has stopped"));
  if (!*ok) {
    if (file->pathTraversal_) throw PathTraversalError();
    throw FileSaveError(file->error_.value_or(QString()));
  }
  co_return file;
}

std::unique_ptr<SavingFile> FileSaver::start(FileSaveRequest request) {
  const quint64 fileId = nextFileId_++;
  // Nothing goes to the saver's thread yet: the file asks for its creation with its first
  // block of data, or with its finish.
  std::unique_ptr<SavingFile> file(new SavingFile(
      fileId, this, std::move(request.onProgress), clock_, std::move(request.lastModified),
      std::move(request.lastAccessed), std::move(request.destination), std::move(request.name)));
  files_.insert(fileId, file.get());
  return file;
}

void FileSaver::post(std::function<void(FileSaverWorker&)> operation) {
  queue_->post([worker = worker_, releases = std::exchange(releases_, {}),
                operation = std::move(operation)] {
    for (const quint64 fileId : releases) worker->release(fileId);
    operation(*worker);
  });
}

void FileSaver::removeLeftovers(const QStringList& folders) {
  post([folders](FileSaverWorker& worker) { worker.removeLeftovers(folders); });
}

void FileSaver::release(quint64 fileId) { releases_.push_back(fileId); }

void FileSaver::forget(quint64 fileId) { files_.remove(fileId); }

bool FileSaver::maySaveHere(const QString& destination, qsizetype bytes) const {
  return bytes <= kSaveHereBytes && localDestinations_.contains(destination) &&
         (!slowUntil_ || clock_() >= *slowUntil_);
}

FileSaverReply FileSaver::saveHere(quint64 fileId, const QString& destination, const QString& name,
                                   const QByteArray& data,
                                   const std::optional<QDateTime>& lastModified,
                                   const std::optional<QDateTime>& lastAccessed) {
  const qint64 start = clock_();
  hereReply_.reset();
  here_->saveWhole(fileId, destination, name, data, lastModified, lastAccessed);
  // Its finish is heard at once: an abort can no longer come.
  here_->release(fileId);
  if (const qint64 end = clock_(); end - start > kSlowSaveMs) {
    slowUntil_ = end + kSlowPauseMs;
    Logger(QString(logger_names::fileSaver))
        .fine(QStringLiteral("Saving took %1 ms; files go to the saver's thread for now")
                  .arg(end - start));
  }
  FileSaverReply reply;
  if (hereReply_) {
    reply = std::move(*hereReply_);
  } else {
    reply.error = QStringLiteral("The file could not be saved");
  }
  hereReply_.reset();
  return reply;
}

void FileSaver::learnDestination(const FileSaverReply& reply) {
  if (reply.localDestination.isEmpty()) return;
  if (localDestinations_.size() >= FileSaverWorker::kRememberedDestinations &&
      !localDestinations_.contains(reply.localDestination)) {
    localDestinations_.clear();
  }
  localDestinations_.insert(reply.localDestination);
}

}  // namespace bryndle
