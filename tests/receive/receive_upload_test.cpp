#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>

#include "receive/receive_fixture.h"
#include "support/log_capture.h"
#include "util/native/file_name_rules.h"

// Uploads that break, stall, are cancelled or fail on the disk.

namespace bryndle {
namespace {

using namespace bryndle::test;
using nlohmann::ordered_json;

class BrokenUploadTest : public ReceiveTest {
 protected:
  // A session with two accepted files; answers its id and the tokens.
  // Accepted by the user, so that the session stays open when every file has an outcome.
  std::pair<QString, ordered_json> prepareTwo() {
    presenter_->onIncoming = [this](const QString&) {
      QTimer::singleShot(0, [this] {
        service_->acceptFileRequest({{QStringLiteral("f1"), QStringLiteral("big.bin")},
                                     {QStringLiteral("f2"), QStringLiteral("small.txt")}});
      });
    };
    const CurlResult prepared = post(
        prepareUploadUrl(),
        dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("big.bin"), 4 * 1024 * 1024),
                      fileJson(QStringLiteral("f2"), QStringLiteral("small.txt"), 2)})));
    EXPECT_EQ(prepared.status, 200);
    return {QString::fromStdString(prepared.json()["sessionId"].get<std::string>()),
            prepared.json()["files"]};
  }
  QString token(const ordered_json& tokens, const char* id) {
    return QString::fromStdString(tokens[id].get<std::string>());
  }
  // Files written under our temporary names, so that the half-written one can be watched in
  // the destination.
  void start(Peer peer) {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    ReceiveTest::start(
        peer,
        std::make_unique<FileSaver>(
            [] { return std::make_unique<LocalFileWriter>(LocalFileWriter::Naming::namedOnly); },
            [timer] { return timer->elapsed(); }));
  }

  // The half-written file is in the destination, under a temporary name of ours: nothing
  // stands under its final name before it is whole.
  bool partialFileAppeared() {
    const auto halfWritten = [this] {
      const QStringList files = filesInDestination();
      return files.size() == 1 && isTemporaryFileName(files.constFirst());
    };
    return processEventsUntil(halfWritten, kWaitMs) &&
           !filesInDestination().contains(QStringLiteral("big.bin")) &&
           processEventsUntil(
               [this] {
                 return session() &&
                        session()->files.find(QStringLiteral("f1"))->status == FileStatus::sending;
               },
               kWaitMs);
  }
};

TEST_F(BrokenUploadTest, ASenderThatVanishesHalfWayLeavesAFailedFileAndNoData) {
  start(Peer::http);
  const auto [sessionId, tokens] = prepareTwo();
  HalfUpload half(port_, uploadUrl(sessionId, QStringLiteral("f1"), token(tokens, "f1")),
                  4 * 1024 * 1024, 1024 * 1024);
  ASSERT_TRUE(half.connected());
  ASSERT_TRUE(half.flushed());
  ASSERT_TRUE(partialFileAppeared());
  half.cut();
  ASSERT_TRUE(processEventsUntil(
      [this] { return session()->files.find(QStringLiteral("f1"))->status == FileStatus::failed; },
      kWaitMs));
  ASSERT_TRUE(processEventsUntil([this] { return filesInDestination().isEmpty(); }, kWaitMs));
  EXPECT_EQ(session()->status, SessionStatus::sending);  // the other file has no outcome yet

  const CurlResult last = upload(uploadUrl(sessionId, QStringLiteral("f2"), token(tokens, "f2")),
                                 writeSource(QStringLiteral("s"), "ok"));
  EXPECT_EQ(last.status, 200);
  EXPECT_EQ(session()->status, SessionStatus::finishedWithErrors);
  EXPECT_TRUE(session()->endTime.has_value());
  // A retry of the failed file completes the session.
  const CurlResult retry =
      upload(uploadUrl(sessionId, QStringLiteral("f1"), token(tokens, "f1")),
             writeSource(QStringLiteral("b"), QByteArray(4 * 1024 * 1024, 'b')));
  EXPECT_EQ(retry.status, 200);
  EXPECT_EQ(session()->status, SessionStatus::finished);
  EXPECT_EQ(filesInDestination(),
            (QStringList{QStringLiteral("big.bin"), QStringLiteral("small.txt")}));
}

// A chunked body carries no length of its own: the announced size decides, and a body of
// another size fails the file, leaves nothing behind and is answered.
TEST_F(BrokenUploadTest, AChunkedBodyMustHaveTheAnnouncedSize) {
  start(Peer::http);
  const auto [sessionId, tokens] = prepareTwo();
  struct Case {
    QByteArray body;
    int status;
  };
  const std::array cases{Case{"too long", 500}, Case{"s", 500}, Case{"ok", 200}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.body.toStdString());
    const CurlResult result =
        curl({QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-H"),
              QStringLiteral("Transfer-Encoding: chunked"), QStringLiteral("--data-binary"),
              QLatin1Char('@') + writeSource(QStringLiteral("chunked"), test.body)},
             uploadUrl(sessionId, QStringLiteral("f2"), token(tokens, "f2")))
            ->wait();
    EXPECT_EQ(result.status, test.status);
    const ReceivingFile* file = session()->files.find(QStringLiteral("f2"));
    if (test.status == 200) {
      EXPECT_EQ(file->status, FileStatus::finished);
      EXPECT_EQ(filesInDestination(), QStringList{QStringLiteral("small.txt")});
    } else {
      EXPECT_EQ(result.json()["message"],
                "Could not save file. Check receiving device for more information.");
      EXPECT_EQ(file->status, FileStatus::failed);
      EXPECT_TRUE(file->errorMessage &&
                  file->errorMessage->contains(QStringLiteral("bytes announced")));
      // The saver's thread deletes the partial file; the answer does not wait for it.
      EXPECT_TRUE(processEventsUntil([this] { return filesInDestination().isEmpty(); }, kWaitMs));
    }
  }
}

TEST_F(BrokenUploadTest, AnUploadThatStallsIsDroppedAndItsPartialFileDeleted) {
  serverLimits_.idleTimeoutMs = 500;
  start(Peer::http);
  const auto [sessionId, tokens] = prepareTwo();
  HalfUpload half(port_, uploadUrl(sessionId, QStringLiteral("f1"), token(tokens, "f1")),
                  4 * 1024 * 1024, 1024 * 1024);
  ASSERT_TRUE(half.flushed());
  ASSERT_TRUE(partialFileAppeared());
  // The sender keeps its connection open and sends nothing more.
  ASSERT_TRUE(processEventsUntil(
      [this] { return session()->files.find(QStringLiteral("f1"))->status == FileStatus::failed; },
      kWaitMs));
  EXPECT_TRUE(processEventsUntil([this] { return filesInDestination().isEmpty(); }, kWaitMs));
  EXPECT_TRUE(processEventsUntil(
      [this] { return service_->state()->httpServer->connectionCount() == 0; }, kWaitMs));
}

TEST_F(BrokenUploadTest, TheSenderCancelsMidFile) {
  start(Peer::http);
  const auto [sessionId, tokens] = prepareTwo();
  HalfUpload half(port_, uploadUrl(sessionId, QStringLiteral("f1"), token(tokens, "f1")),
                  4 * 1024 * 1024, 1024 * 1024);
  ASSERT_TRUE(half.flushed());
  ASSERT_TRUE(partialFileAppeared());

  // The wrong session id, the "1.0" path of a "2.1" sender and another address are refused.
  EXPECT_EQ(post(url(QStringLiteral("/api/skiffra/v2/cancel"),
                     {{QStringLiteral("sessionId"), QStringLiteral("x")}}))
                .status,
            403);
  EXPECT_EQ(post(url(QStringLiteral("/api/skiffra/v1/cancel"))).status, 403);
  EXPECT_EQ(post(url(QStringLiteral("/api/skiffra/v2/cancel"),
                     {{QStringLiteral("sessionId"), sessionId}}),
                 {}, true, QStringLiteral("127.0.0.2"))
                .status,
            403);
  const CurlResult cancelled = post(
      url(QStringLiteral("/api/skiffra/v2/cancel"), {{QStringLiteral("sessionId"), sessionId}}));
  EXPECT_EQ(cancelled.status, 200);
  EXPECT_EQ(session()->status, SessionStatus::canceledBySender);
  EXPECT_EQ(presenter_->senderCancels, QStringList{sessionId});
  // The upload under way stops as soon as more of it arrives, and its data is deleted.
  half.send(256 * 1024);
  ASSERT_TRUE(processEventsUntil([this] { return filesInDestination().isEmpty(); }, kWaitMs));
  EXPECT_EQ(half.status(), 500);
  EXPECT_TRUE(half.received().contains("Server is in invalid state"));
  // The file was cut by the cancel, not failed: no error of its own, and it counts no more
  // than the bytes that came (1.25 MiB of the 4 MiB at most), never the whole file.
  const ReceivingFile* cut = session()->files.find(QStringLiteral("f1"));
  EXPECT_EQ(cut->status, FileStatus::sending);
  EXPECT_FALSE(cut->errorMessage);
  EXPECT_LE(progress_.getProgress(sessionId, QStringLiteral("f1")),
            (1024.0 + 256.0) / (4 * 1024.0));
  // New uploads are refused; the user closes the page.
  EXPECT_EQ(upload(uploadUrl(sessionId, QStringLiteral("f2"), token(tokens, "f2")),
                   writeSource(QStringLiteral("s"), "ok"))
                .status,
            409);
  service_->closeSession();
  EXPECT_FALSE(session());
}

// A sender that cancels stops its uploads first and posts its cancel after: the cut uploads
// wait for it, and the cancel ends the session as the sender's, with no file in error.
TEST_F(BrokenUploadTest, TheSendersCancelAfterItsCutUploadsIsACancel) {
  for (const int uploads : {1, 2}) {
    SCOPED_TRACE(uploads);
    LogCapture log;
    start(Peer::http);
    const auto [sessionId, tokens] = prepareTwo();
    HalfUpload big(port_, uploadUrl(sessionId, QStringLiteral("f1"), token(tokens, "f1")),
                   4 * 1024 * 1024, 1024 * 1024);
    std::optional<HalfUpload> small;
    if (uploads == 2) {
      small.emplace(port_, uploadUrl(sessionId, QStringLiteral("f2"), token(tokens, "f2")), 2, 1);
      ASSERT_TRUE(small->flushed());
    }
    ASSERT_TRUE(big.flushed());
    ASSERT_TRUE(partialFileAppeared());
    big.cut();
    if (small) small->cut();
    QElapsedTimer sinceCut;
    sinceCut.start();
    processEventsUntil([&] { return sinceCut.elapsed() >= 20; }, kWaitMs);

    const CurlResult cancelled = post(
        url(QStringLiteral("/api/skiffra/v2/cancel"), {{QStringLiteral("sessionId"), sessionId}}));
    EXPECT_EQ(cancelled.status, 200);
    EXPECT_EQ(cancelled.body, "{}");
    ASSERT_TRUE(session());
    EXPECT_EQ(session()->status, SessionStatus::canceledBySender);
    EXPECT_EQ(presenter_->senderCancels, QStringList{sessionId});
    EXPECT_TRUE(processEventsUntil([this] { return filesInDestination().isEmpty(); }, kWaitMs));
    // The held uploads learn of the cancel and end without an error of their own.
    drainEvents();
    for (const auto& [id, file] : session()->files) {
      EXPECT_NE(file.status, FileStatus::failed) << id.toStdString();
      EXPECT_FALSE(file.errorMessage) << id.toStdString();
    }
    EXPECT_EQ(session()->status, SessionStatus::canceledBySender);
    EXPECT_FALSE(log.contains(QStringLiteral("SEVERE")));
    EXPECT_FALSE(log.contains(QStringLiteral("Failed to save file")));
    service_->closeSession();
    service_.reset();
    presenter_->senderCancels.clear();
  }
}

// Without a cancel the cut upload fails as a lost connection does, once the wait is over.
TEST_F(BrokenUploadTest, ACutUploadWithoutACancelFailsAfterTheWait) {
  LogCapture log;
  start(Peer::http);
  const auto [sessionId, tokens] = prepareTwo();
  HalfUpload half(port_, uploadUrl(sessionId, QStringLiteral("f1"), token(tokens, "f1")),
                  4 * 1024 * 1024, 1024 * 1024);
  ASSERT_TRUE(half.flushed());
  ASSERT_TRUE(partialFileAppeared());
  half.cut();
  // The partial data goes at once; the file's outcome is not yet decided.
  ASSERT_TRUE(processEventsUntil([this] { return filesInDestination().isEmpty(); }, kWaitMs));
  EXPECT_EQ(session()->files.find(QStringLiteral("f1"))->status, FileStatus::sending);
  EXPECT_FALSE(log.contains(QStringLiteral("Failed to save file")));

  ASSERT_TRUE(processEventsUntil(
      [this] { return session()->files.find(QStringLiteral("f1"))->status == FileStatus::failed; },
      kWaitMs));
  EXPECT_EQ(session()->files.find(QStringLiteral("f1"))->errorMessage,
            QStringLiteral("The connection closed before the end of the request body"));
  EXPECT_EQ(session()->status, SessionStatus::sending);  // the other file has no outcome yet
  EXPECT_TRUE(log.contains(QStringLiteral("Failed to save file")));
  EXPECT_TRUE(presenter_->senderCancels.isEmpty());
}

// The log names the file as the sender did and the path it is saved at, before it is saved;
// for a large file, before its body has arrived.
TEST_F(ReceiveTest, TheLogNamesThePeersFileAndTheFinalPath) {
  LogCapture log;
  start(Peer::http);
  QFile taken(QDir(destination_).filePath(QStringLiteral("renamed.txt")));
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.close();
  presenter_->onIncoming = [this](const QString&) {
    QTimer::singleShot(0, [this] {
      service_->acceptFileRequest({{QStringLiteral("f1"), QStringLiteral("renamed.txt")},
                                   {QStringLiteral("f2"), QStringLiteral("chosen.bin")}});
    });
  };
  const CurlResult prepared = post(
      prepareUploadUrl(),
      dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("original.txt"), 2),
                    fileJson(QStringLiteral("f2"), QStringLiteral("peer.bin"), 4 * 1024 * 1024)})));
  ASSERT_EQ(prepared.status, 200);
  const QString sessionId = QString::fromStdString(prepared.json()["sessionId"].get<std::string>());
  const auto token = [&](const char* id) {
    return QString::fromStdString(prepared.json()["files"][id].get<std::string>());
  };

  EXPECT_EQ(upload(uploadUrl(sessionId, QStringLiteral("f1"), token("f1")),
                   writeSource(QStringLiteral("s"), "ok"))
                .status,
            200);
  const QStringList small = log.linesWith(QStringLiteral("original.txt"));
  ASSERT_EQ(small.size(), 2) << small.join(u'\n').toStdString();
  EXPECT_TRUE(small[0].contains(QStringLiteral("Saving original.txt to ") +
                                QDir(destination_).filePath(QStringLiteral("renamed (2).txt"))))
      << small[0].toStdString();
  EXPECT_TRUE(small[1].contains(QStringLiteral("Saved original.txt.")));

  HalfUpload half(port_, uploadUrl(sessionId, QStringLiteral("f2"), token("f2")), 4 * 1024 * 1024,
                  2 * 1024 * 1024);
  ASSERT_TRUE(half.flushed());
  const QString saving = QStringLiteral("Saving peer.bin to ") +
                         QDir(destination_).filePath(QStringLiteral("chosen.bin"));
  EXPECT_TRUE(processEventsUntil([&] { return log.contains(saving); }, kWaitMs));
  half.send(2 * 1024 * 1024);
  EXPECT_EQ(half.status(), 200);
  EXPECT_TRUE(log.contains(QStringLiteral("Saved peer.bin.")));
}

TEST_F(ReceiveTest, WithoutScreensASessionTheSenderCancelledIsClosedForTheNextSender) {
  headless_ = std::make_shared<HeadlessReceivePresenter>();
  host_->settings.quickSave = true;
  start(Peer::http);
  const CurlResult prepared =
      post(prepareUploadUrl(),
           dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("big.bin"), 1024)})));
  ASSERT_EQ(prepared.status, 200);
  const QString sessionId = QString::fromStdString(prepared.json()["sessionId"].get<std::string>());
  ASSERT_EQ(post(url(QStringLiteral("/api/skiffra/v2/cancel"),
                     {{QStringLiteral("sessionId"), sessionId}}))
                .status,
            200);

  ASSERT_TRUE(processEventsUntil([this] { return !session(); }, kWaitMs));
  const CurlResult next =
      post(prepareUploadUrl(),
           dump(request({fileJson(QStringLiteral("f2"), QStringLiteral("next.bin"), 4)})));
  EXPECT_EQ(next.status, 200);
}

TEST_F(BrokenUploadTest, TheReceiverCancelsMidFile) {
  start(Peer::http);
  const auto [sessionId, tokens] = prepareTwo();
  HalfUpload half(port_, uploadUrl(sessionId, QStringLiteral("f1"), token(tokens, "f1")),
                  4 * 1024 * 1024, 1024 * 1024);
  ASSERT_TRUE(half.flushed());
  ASSERT_TRUE(partialFileAppeared());
  service_->cancelSession();
  EXPECT_FALSE(session());
  ASSERT_TRUE(processEventsUntil([this] { return !host_->cancelNotices.empty(); }, kWaitMs));
  EXPECT_EQ(host_->cancelNotices[0].second, sessionId);
  EXPECT_EQ(host_->cancelNotices[0].first.ip, QStringLiteral("127.0.0.1"));
  half.send(256 * 1024);
  ASSERT_TRUE(processEventsUntil([this] { return filesInDestination().isEmpty(); }, kWaitMs));
  EXPECT_EQ(half.status(), 500);
  EXPECT_TRUE(progress_.state().isEmpty());
}

// The sender must hear of our cancel before it hears of its broken upload, or it would take
// that upload for a failure: the cut upload is answered once the notice has been answered.
TEST_F(BrokenUploadTest, TheReceiversNoticeGoesOutBeforeTheCutUploadIsAnswered) {
  const AnswerChannel<bool> noticeAnswered;
  host_->noticeAnswer = noticeAnswered;
  start(Peer::http);
  const auto [sessionId, tokens] = prepareTwo();
  HalfUpload half(port_, uploadUrl(sessionId, QStringLiteral("f1"), token(tokens, "f1")),
                  4 * 1024 * 1024, 1024 * 1024);
  ASSERT_TRUE(half.flushed());
  ASSERT_TRUE(partialFileAppeared());
  service_->cancelSession();
  EXPECT_FALSE(session());
  half.send(256 * 1024);
  // The partial data goes at once; the answer waits for the notice.
  ASSERT_TRUE(processEventsUntil([this] { return filesInDestination().isEmpty(); }, kWaitMs));
  ASSERT_EQ(host_->cancelNotices.size(), 1u);
  EXPECT_EQ(host_->cancelNotices[0].second, sessionId);
  drainEvents();
  EXPECT_TRUE(half.received().isEmpty()) << half.received().toStdString();
  AnswerChannel<bool> answer = noticeAnswered;
  answer.resolve(true);
  EXPECT_EQ(half.status(), 500);
}

// A file that fails counts in the totals with what reached it, not with its whole size.
TEST_F(BrokenUploadTest, AFailedFileCountsOnlyWhatWasWritten) {
  start(Peer::http);
  const auto [sessionId, tokens] = prepareTwo();
  // The destination goes away after the session started: the file cannot be made.
  ASSERT_TRUE(QDir(destination_).removeRecursively());
  const CurlResult result = upload(uploadUrl(sessionId, QStringLiteral("f2"), token(tokens, "f2")),
                                   writeSource(QStringLiteral("s"), "ok"));
  EXPECT_EQ(result.status, 500);
  const ReceivingFile* failed = session()->files.find(QStringLiteral("f2"));
  ASSERT_EQ(failed->status, FileStatus::failed);
  ASSERT_TRUE(failed->errorMessage);
  EXPECT_TRUE(failed->errorMessage->contains(destination_)) << failed->errorMessage->toStdString();
  EXPECT_EQ(progress_.getProgress(sessionId, QStringLiteral("f2")), 0.0);
}

// A disk that fails while writing: the file fails, its data is deleted, and the sender hears.
class FullDiskWriter : public LocalFileWriter {
 public:
  bool write(const QByteArray& data) override {
    written_ += data.size();
    if (written_ > 1024 * 1024) return false;
    return LocalFileWriter::write(data);
  }
  QString errorString() const override { return QStringLiteral("No space left on device"); }

 private:
  qint64 written_ = 0;
};

TEST_F(ReceiveTest, AFullDiskFailsTheFileAndDeletesIt) {
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  start(Peer::http, std::make_unique<FileSaver>([] { return std::make_unique<FullDiskWriter>(); },
                                                [timer] { return timer->elapsed(); }));
  presenter_->onIncoming = [this](const QString&) {
    QTimer::singleShot(0, [this] {
      service_->acceptFileRequest({{QStringLiteral("f1"), QStringLiteral("big.bin")}});
    });
  };
  const CurlResult prepared = post(
      prepareUploadUrl(),
      dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("big.bin"), 8 * 1024 * 1024)})));
  ASSERT_EQ(prepared.status, 200);
  const QString sessionId = QString::fromStdString(prepared.json()["sessionId"].get<std::string>());
  const QString token = QString::fromStdString(prepared.json()["files"]["f1"].get<std::string>());
  const CurlResult result =
      upload(uploadUrl(sessionId, QStringLiteral("f1"), token),
             writeSource(QStringLiteral("big"), QByteArray(8 * 1024 * 1024, 'z')));
  EXPECT_EQ(result.status, 500);
  EXPECT_EQ(result.json()["message"],
            "Could not save file. Check receiving device for more information.");
  ASSERT_TRUE(session());
  EXPECT_EQ(session()->files.find(QStringLiteral("f1"))->status, FileStatus::failed);
  EXPECT_TRUE(session()
                  ->files.find(QStringLiteral("f1"))
                  ->errorMessage->contains(QStringLiteral("No space left")))
      << session()->files.find(QStringLiteral("f1"))->errorMessage->toStdString();
  EXPECT_EQ(session()->status, SessionStatus::finishedWithErrors);
  EXPECT_TRUE(filesInDestination().isEmpty());
  EXPECT_TRUE(host_->history.empty());
}

// Hundreds of MiB pass through while this process's peak memory grows by a small part of that.
TEST_F(ReceiveTest, ALargeUploadStreamsWithFlatMemory) {
  start(Peer::https);
  host_->settings.quickSave = true;
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer keeps freed memory in quarantine, so peak memory says nothing there.
  constexpr qint64 kSize = 48LL * 1024 * 1024;
  constexpr bool kMeasureMemory = false;
#else
  constexpr qint64 kSize = 384LL * 1024 * 1024;
  constexpr bool kMeasureMemory = true;
#endif
  const QString source = root_.filePath(QStringLiteral("source-large"));
  {
    QFile sparse(source);
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(kSize));
  }
  const CurlResult prepared =
      post(prepareUploadUrl(),
           dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("large.bin"), kSize)})));
  ASSERT_EQ(prepared.status, 200);
  const QString sessionId = QString::fromStdString(prepared.json()["sessionId"].get<std::string>());
  const QString token = QString::fromStdString(prepared.json()["files"]["f1"].get<std::string>());
  std::vector<double> fractions;
  const auto connection = progress_.watch(&progress_, [&](const ProgressTable& table) {
    if (table.contains(sessionId))
      fractions.push_back(table.value(sessionId).value(QStringLiteral("f1")));
  });

  const qint64 before = peakRssKiB();
  const CurlResult result = upload(uploadUrl(sessionId, QStringLiteral("f1"), token), source);
  const qint64 after = peakRssKiB();
  QObject::disconnect(connection);
  ASSERT_EQ(result.status, 200) << result.body.toStdString();
  EXPECT_EQ(QFileInfo(QDir(destination_).filePath(QStringLiteral("large.bin"))).size(), kSize);
  if (kMeasureMemory) {
    EXPECT_LT(after - before, 64 * 1024) << "peak RSS grew by " << (after - before) << " KiB";
  }
  ASSERT_FALSE(fractions.empty());
  EXPECT_EQ(fractions.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
}

}  // namespace
}  // namespace bryndle
