#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/model/file_type.h"
#include "core/answer_channel.h"
#include "provider/network/receive_controller.h"

namespace bryndle {

class FileSaver;
class ProgressNotifier;
class SavingFile;

// The uploads of the accepted session, each file's body streamed to disk, and the sender's
// cancel. Knows which files still have no outcome, so that the session ends with its last one.
class ReceiveUploadHandler : public QObject {
  Q_OBJECT
 public:
  // `closeSession` ends the session as the controller does (after a quick save).
  ReceiveUploadHandler(ServerUtils server, std::shared_ptr<ReceiveHost> host,
                       std::shared_ptr<ReceivePresenter> presenter, ProgressNotifier& progress,
                       FileSaver& fileSaver, std::function<void()> closeSession,
                       QObject* parent = nullptr);

  // How long an upload whose connection broke off stays undecided. A sender that cancels stops
  // its uploads first and posts its cancel right after, over a new connection: a few round
  // trips and a TLS handshake, well under this even on a busy network. A real loss of the
  // connection is only reported that much later.
  static constexpr int kCutUploadHoldMs = 2000;

  QCoro::Task<void> handleUpload(IncomingRequest request, bool v2);
  QCoro::Task<void> handleCancel(IncomingRequest request, bool v2);

  // How many files of the accepted session are to come; none of them has an outcome yet.
  void expectFiles(const QString& sessionId, qsizetype fileCount);
  // The sender of this session proved to be a favourite, which a quick save may require.
  void markFavoriteSession(const QString& sessionId);
  // The session ended: what was kept of it here is dropped.
  void forgetSession(const QString& sessionId);
  // Stops every upload under way; their partial files are deleted.
  void abortUploads();
  // Our user cancelled the session and the sender is being told: the uploads it cut are
  // answered once that notice has settled, so that the sender hears of the cancel first and
  // does not take its broken uploads for failures.
  void holdAnswersUntil(const QString& sessionId, AnswerChannel<bool> noticeSettled);

 private:
  // Streams the body into a new file under the chosen `name`; answers its path, throws on
  // failure. `written` learns how many bytes reached the file, whatever the outcome;
  // `peerName` is the name the sender gave the file, for the log.
  QCoro::Task<QString> saveBody(IncomingRequest request, QString sessionId, QString fileId,
                                QString destination, QString name, QString peerName,
                                std::optional<FileMetadata> metadata, std::int64_t size,
                                std::shared_ptr<qint64> written);
  // Waits until the sender's cancel comes or kCutUploadHoldMs have passed.
  QCoro::Task<void> holdCutUpload();
  // Waits until the notice of our cancel of that session has settled, if one is under way.
  QCoro::Task<void> afterCancelNotice(QString sessionId);
  // Whether every file of the session has an outcome, now that `doneFileId` has one;
  // `wasOpen`: it had none before (an upload of the same file may have ended meanwhile).
  bool allFilesDone(const ReceiveSessionState& session, const QString& doneFileId, bool wasOpen);
  void cancelBySender();
  void endQuickSave(std::optional<QString> lastPath, FileType fileType, bool gallery);

  ServerUtils server_;
  std::shared_ptr<ReceiveHost> host_;
  std::shared_ptr<ReceivePresenter> presenter_;
  ProgressNotifier& progress_;
  QPointer<FileSaver> fileSaver_;
  std::function<void()> closeSession_;
  QSet<SavingFile*> uploads_;       // files being written, aborted when their session ends
  QSet<QString> favoriteSessions_;  // sessions whose sender proved to be a favourite
  QHash<QString, AnswerChannel<bool>> cancelNotices_;  // by session id
  QList<AnswerChannel<bool>> heldCuts_;  // uploads cut off, waiting for the sender's cancel
  // How many files of the session have no outcome yet (a file sent again counts again), so
  // that the test whether every file is done after each upload does not walk all of them.
  struct OpenFiles {
    QString sessionId;
    qsizetype count = 0;
  };
  OpenFiles openFiles_;
};

}  // namespace bryndle
