/*
 * Sends files from a real SendNotifier to a fake receiver and checks the requests that arrived,
 * the session left in the notifier's state and the pages the presenter was asked for. start()
 * begins a session without waiting for its end, so a test can cancel while the transfer runs;
 * finished() then turns the event loop until the task is done. The receiver's prepared answers and
 * stalls have to be set before start(), because the offer goes out from there. Clients, presenter,
 * progress and counters belong to the fixture and are new for each test.
 */
#include <gtest/gtest.h>

#include "common/http/http_client_collection.h"
#include "provider/network/send_notifier.h"
#include "provider/progress_notifier.h"
#include "send/worker_fixture.h"

namespace bryndle::test {
namespace {

// The size is what the caller says and is not read from the file, so it has to match the bytes
// written to the path. The fixed time of change keeps the items the same from run to run.
CrossFile fileItem(const QString& name, const QString& path, qint64 size,
                   FileType type = FileType::other) {
  CrossFile item;
  item.name = name;
  item.fileType = type;
  item.size = size;
  item.path = path;
  item.lastModified = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
  return item;
}

class SendNotifierTest : public WorkersFixture {
 protected:
  void SetUp() override {
    // The base comes first because the controller used below is its own, and the clients come
    // before the notifier that is given them.
    WorkersFixture::SetUp();
    httpClients_ = std::make_unique<HttpClientProvider>(std::chrono::milliseconds(2000),
                                                        senderIdentity(), [](const QString&) {});
    notifier_ = std::make_unique<SendNotifier>(
        SendNotifierDependencies{*controller_, progress_, *httpClients_, presenter_,
                                 [] {
                                   // The first test compares the info block of the offer with
                                   // these values, so a change here needs the same change there.
                                   Device own;
                                   own.alias = QStringLiteral("Sender");
                                   own.version = QStringLiteral("2.1");
                                   own.port = 53317;
                                   own.https = true;
                                   own.fingerprint = senderIdentity().certificateHash;
                                   own.deviceModel = QStringLiteral("Linux");
                                   return own;
                                 },
                                 [this] { return sendMode_; },
                                 [this](const std::vector<CrossFile>& sent) {
                                   // Counts the calls and keeps the items of the last one, so a
                                   // test can tell that the selection was cleared once and of
                                   // which files.
                                   ++selectionCleared_;
                                   removedItems_ = sent;
                                 },
                                 [this] { ++reviews_; }});
  }
  void TearDown() override {
    // The notifier works with the base's controller, so it has to go before the base takes its own
    // parts down.
    notifier_.reset();
    WorkersFixture::TearDown();
  }

  // Starts a session and answers its id once it is in the state.
  QString start(std::vector<CrossFile> items, const Device& target) {
    // A new outcome for each start makes finished() wait for the latest session. One test starts
    // two in a row and needs this.
    done_ = std::make_shared<TaskOutcome<bool>>();
    driveVoidTask(notifier_->startSession(false, std::move(items), target), done_);
    EXPECT_EQ(notifier_->state().size(), 1u);
    // The front key is the new session's id only while no other session is kept, which the check
    // above makes sure of. That check does not stop the test, hence the answer for an empty state.
    return notifier_->state().empty() ? QString() : notifier_->state().keys().front();
  }
  bool finished() {
    return processEventsUntil([&] { return done_->done; }, kLongWaitMs);
  }
  // Gives null once the session has left the state. The pointer leads into the notifier's state,
  // so tests ask again after the event loop has run and do not keep it.
  const SendSessionState* session(const QString& id) { return notifier_->state().find(id); }
  // Needs a session that is still in the state, since the pointer is not tested. The statuses come
  // in the order of the session's files.
  std::vector<FileStatus> statuses(const QString& id) {
    std::vector<FileStatus> result;
    for (const auto& [fileId, file] : session(id)->files) result.push_back(file.status);
    return result;
  }

  ProgressNotifier progress_;
  RecordingSendPresenter presenter_;
  std::unique_ptr<HttpClientProvider> httpClients_;
  std::unique_ptr<SendNotifier> notifier_;
  SendMode sendMode_ = SendMode::single;
  int selectionCleared_ = 0;
  std::vector<CrossFile> removedItems_;
  int reviews_ = 0;
  std::shared_ptr<TaskOutcome<bool>> done_;
  TestFiles files_;
};

TEST_F(SendNotifierTest, CurrentPeerGetsTheOfferAndEveryFile) {
  FakeReceiver receiver(true);
  const QByteArray a = patternBytes(300 * 1024), b = patternBytes(5);
  const QString id =
      start({fileItem(QStringLiteral("a.png"), files_.write(QStringLiteral("a.png"), a), a.size(),
                      FileType::image),
             fileItem(QStringLiteral("dir/b.txt"), files_.write(QStringLiteral("b.txt"), b),
                      b.size(), FileType::text)},
            receiver.device());
  ASSERT_TRUE(finished());

  ASSERT_EQ(receiver.state().prepares.size(), 1u);
  const PrepareRecord& offer = receiver.state().prepares.front();
  EXPECT_EQ(offer.path, QStringLiteral("/api/skiffra/v2/prepare-upload"));
  EXPECT_EQ(offer.body["info"]["alias"], "Sender");
  EXPECT_EQ(offer.body["info"]["version"], "2.1");
  EXPECT_EQ(offer.body["info"]["protocol"], "https");
  EXPECT_EQ(offer.body["info"]["fingerprint"], senderIdentity().certificateHash.toStdString());
  ASSERT_EQ(offer.body["files"].size(), 2u);
  const auto& first = offer.body["files"].begin().value();
  EXPECT_EQ(first["fileName"], "a.png");
  EXPECT_EQ(first["fileType"], "image/png");
  EXPECT_TRUE(!first.contains("preview") || first["preview"].is_null());  // two items: no preview

  ASSERT_NE(session(id), nullptr);
  EXPECT_EQ(session(id)->status, SessionStatus::finished);
  EXPECT_EQ(session(id)->remoteSessionId, QStringLiteral("remote-1"));
  EXPECT_TRUE(session(id)->endTime.has_value());
  EXPECT_EQ(statuses(id), (std::vector<FileStatus>{FileStatus::finished, FileStatus::finished}));
  ASSERT_EQ(receiver.state().uploads.size(), 2u);
  for (const auto& upload : receiver.state().uploads) {
    EXPECT_TRUE(upload.complete);
    // The remote id that came with the answer to the offer has to be the first query parameter of
    // each upload.
    EXPECT_EQ(upload.query.front(),
              std::pair(QStringLiteral("sessionId"), QStringLiteral("remote-1")));
  }
  // The whole list is compared, so an additional page or another order fails too: first the
  // sending page, then the progress page.
  EXPECT_EQ(presenter_.events,
            (QStringList{QStringLiteral("send:") + id, QStringLiteral("progress:%1:0:1").arg(id)}));
  EXPECT_DOUBLE_EQ(progress_.getProgress(id, session(id)->files.keys().front()), 1.0);
  // A session that finished calls this once; the test with a failed file expects no call.
  EXPECT_EQ(reviews_, 1);

  notifier_->closeSession(id);
  EXPECT_TRUE(notifier_->state().empty());
  // A finished single transfer takes what it sent out of the selection.
  EXPECT_EQ(selectionCleared_, 1);
  ASSERT_EQ(removedItems_.size(), 2u);
  EXPECT_EQ(removedItems_[0].name, QStringLiteral("a.png"));
  EXPECT_EQ(removedItems_[1].name, QStringLiteral("dir/b.txt"));
}

TEST_F(SendNotifierTest, LegacyPeerGetsTypeNamesAndAnswersWithABareMap) {
  FakeReceiver receiver(false);
  // The mode is read through a callback, so setting it after SetUp() still counts. In multiple
  // mode the progress event ends in 1:0, where the first test in single mode got 0:1.
  sendMode_ = SendMode::multiple;
  const QString id =
      start({textItem(QStringLiteral("hi there"))}, receiver.device(QStringLiteral("1.0")));
  ASSERT_TRUE(finished());

  ASSERT_EQ(receiver.state().prepares.size(), 1u);
  const PrepareRecord& offer = receiver.state().prepares.front();
  EXPECT_EQ(offer.path, QStringLiteral("/api/skiffra/v1/send-request"));
  const auto& file = offer.body["files"].begin().value();
  EXPECT_EQ(file["fileType"], "text");
  EXPECT_EQ(file["preview"], "hi there");  // a single text is a message
  ASSERT_NE(session(id), nullptr);
  EXPECT_EQ(session(id)->status, SessionStatus::finished);
  // The older answer is a bare map of files and tokens, with no place for a session id, so none
  // may be kept.
  EXPECT_FALSE(session(id)->remoteSessionId.has_value());
  ASSERT_EQ(receiver.state().uploads.size(), 1u);
  EXPECT_EQ(receiver.state().uploads.front().path, QStringLiteral("/api/skiffra/v1/send"));
  EXPECT_EQ(receiver.state().uploads.front().body, QByteArrayLiteral("hi there"));
  EXPECT_EQ(presenter_.events.last(), QStringLiteral("progress:%1:1:0").arg(id));
}

struct RefusalCase {
  const char* name;
  int status;
  const char* body;
  const char* version;
  SessionStatus expected;
  const char* errorMessage;  // nullptr: none; otherwise a part of it
};

// The fixture is an ordinary one, so the parameter comes in through a second base and the test can
// use both start() and GetParam().
class Refusals : public SendNotifierTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, AnswerEndsTheSessionInItsStatus) {
  const RefusalCase& c = GetParam();
  FakeReceiver receiver(true);
  receiver.state().prepareAnswers.push_back({c.status, QByteArray(c.body)});
  const QString id =
      start({textItem(QStringLiteral("x"))}, receiver.device(QString::fromLatin1(c.version)));
  ASSERT_TRUE(finished());
  // In the table, finished stands for a receiver that wanted no file. It is not compared with a
  // session, because none is left to ask.
  if (c.expected == SessionStatus::finished) {
    // Nothing wanted: back home, session closed, a single-mode selection emptied.
    EXPECT_EQ(session(id), nullptr);
    EXPECT_EQ(presenter_.events.last(), QStringLiteral("home"));
    EXPECT_EQ(selectionCleared_, 1);
    EXPECT_TRUE(receiver.state().uploads.empty());
    return;
  }
  ASSERT_NE(session(id), nullptr);
  EXPECT_EQ(session(id)->status, c.expected);
  if (c.errorMessage) {
    ASSERT_TRUE(session(id)->errorMessage.has_value());
    EXPECT_TRUE(session(id)->errorMessage->contains(QString::fromLatin1(c.errorMessage)))
        << session(id)->errorMessage->toStdString();
  } else {
    EXPECT_FALSE(session(id)->errorMessage.has_value());
  }
  // Whatever the refusal was, no file may have been sent.
  EXPECT_TRUE(receiver.state().uploads.empty());
}

// A 200 does not count as acceptance by itself. JSON of the wrong shape ends with errors, while a
// proper answer without tokens ends like a 204. A 500 with a message gives "[500] " and that
// message, and without readable JSON the code must still be in the text.
INSTANTIATE_TEST_SUITE_P(
    Answers, Refusals,
    ::testing::Values(
        RefusalCase{"Declined", 403, "{}", "2.1", SessionStatus::declined, nullptr},
        RefusalCase{"Busy", 409, "{\"message\":\"Blocked by another session\"}", "2.1",
                    SessionStatus::recipientBusy, nullptr},
        RefusalCase{"TooManyAttempts", 429, "{}", "2.1", SessionStatus::tooManyAttempts, nullptr},
        RefusalCase{"ServerErrorWithMessage", 500, "{\"message\":\"Server is in invalid state\"}",
                    "2.1", SessionStatus::finishedWithErrors, "[500] Server is in invalid state"},
        RefusalCase{"ServerErrorWithoutJson", 500, "oops", "2.1", SessionStatus::finishedWithErrors,
                    "500"},
        RefusalCase{"UnreadableAnswer", 200, "[1,2]", "2.1", SessionStatus::finishedWithErrors, ""},
        RefusalCase{"UnreadableLegacyAnswer", 200, "\"tokens\"", "1.0",
                    SessionStatus::finishedWithErrors, ""},
        RefusalCase{"NoFilesWanted", 204, "", "2.1", SessionStatus::finished, nullptr},
        RefusalCase{"NoFilesWantedLegacy", 204, "", "1.0", SessionStatus::finished, nullptr},
        RefusalCase{"EmptyTokenMap", 200, "{\"sessionId\":\"s\",\"files\":{}}", "2.1",
                    SessionStatus::finished, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendNotifierTest, UnreachablePeerEndsWithTheFailureText) {
  Device nobody;
  nobody.ip = QStringLiteral("127.0.0.1");
  nobody.port = 9;  // discard port: nothing listens in the test's own network
  nobody.https = false;
  nobody.version = QStringLiteral("2.1");
  const QString id = start({textItem(QStringLiteral("x"))}, nobody);
  ASSERT_TRUE(finished());
  ASSERT_NE(session(id), nullptr);
  EXPECT_EQ(session(id)->status, SessionStatus::finishedWithErrors);
  // The wording comes from the network layer and can differ between systems, so only its presence
  // is checked.
  EXPECT_TRUE(session(id)->errorMessage.has_value());
}

TEST_F(SendNotifierTest, PinIsAskedAgainUntilTheReceiverTakesIt) {
  FakeReceiver receiver(true);
  // The two answers are used up in order, and the third offer gets the receiver's usual
  // acceptance. The offers thus carry no PIN, then 1111, then 2222.
  receiver.state().prepareAnswers = {{401, "{\"message\":\"PIN required\"}"},
                                     {401, "{\"message\":\"Invalid PIN\"}"}};
  presenter_.pins = {QStringLiteral("1111"), QStringLiteral("2222")};
  const QString id = start({textItem(QStringLiteral("x"))}, receiver.device());
  ASSERT_TRUE(finished());
  // The first question follows an offer without a PIN, so only the second one may say that the PIN
  // was wrong.
  EXPECT_EQ(presenter_.pinInvalidFlags, (QList<bool>{false, true}));
  ASSERT_EQ(receiver.state().prepares.size(), 3u);
  EXPECT_FALSE(receiver.state().prepares[0].pin.has_value());
  EXPECT_EQ(receiver.state().prepares[1].pin, QStringLiteral("1111"));
  EXPECT_EQ(receiver.state().prepares[2].pin, QStringLiteral("2222"));
  ASSERT_NE(session(id), nullptr);
  EXPECT_EQ(session(id)->status, SessionStatus::finished);
}

TEST_F(SendNotifierTest, CancelledPinDialogEndsTheSessionAsCancelledBySender) {
  FakeReceiver receiver(false);
  receiver.state().prepareAnswers = {{401, "{}"}};
  // The presenter has no PIN prepared, which makes its answer that of a cancelled dialog. The
  // single offer counted below shows that the receiver was not asked again.
  const QString id = start({textItem(QStringLiteral("x"))}, receiver.device());
  ASSERT_TRUE(finished());
  ASSERT_NE(session(id), nullptr);
  EXPECT_EQ(session(id)->status, SessionStatus::canceledBySender);
  EXPECT_EQ(receiver.state().prepares.size(), 1u);
}

TEST_F(SendNotifierTest, FiveFilesGoTwoAtATimeInSelectionOrder) {
  // The order in which files start is visible only in the log, so the capture has to be in place
  // before the session starts.
  ThreadLogCapture log;
  FakeReceiver receiver(false);
  std::vector<CrossFile> items;
  for (int i = 0; i < 5; ++i) {
    // Adding the index gives sizes from 1,048,576 to 1,048,580 bytes, so no two files are equally
    // long.
    const QByteArray content = patternBytes(1024 * 1024 + i);
    const QString name = QStringLiteral("f%1.bin").arg(i);
    items.push_back(fileItem(name, files_.write(name, content), content.size()));
  }
  const QString id = start(items, receiver.device());
  ASSERT_TRUE(finished());
  // Two is an upper limit and not a count to be reached, since on a fast machine the uploads may
  // hardly overlap.
  EXPECT_LE(receiver.state().maxInFlight, 2);
  ASSERT_EQ(receiver.state().uploads.size(), 5u);
  // Files start in selection order; when they reach the receiver depends on the machine.
  QStringList started;
  for (const QString& line : log.lines()) {
    const auto at = line.indexOf(QLatin1String("[Send] Sending f"));
    if (at >= 0 && line.trimmed().endsWith(QLatin1String(".bin"))) {
      // "[Send] Sending " is 15 characters long, so what remains of the line is the file name,
      // such as "f0.bin".
      started << line.mid(at + 15).trimmed();
    }
  }
  EXPECT_EQ(started, (QStringList{QStringLiteral("f0.bin"), QStringLiteral("f1.bin"),
                                  QStringLiteral("f2.bin"), QStringLiteral("f3.bin"),
                                  QStringLiteral("f4.bin")}));
  EXPECT_EQ(session(id)->status, SessionStatus::finished);
}

TEST_F(SendNotifierTest, FailedFileEndsWithErrorsAndARetrySendsIt) {
  FakeReceiver receiver(true);
  int refusals = 1;
  receiver.state().uploadAnswer = [&refusals](const UploadRecord& record) {
    // The counter is touched only for the second file, as the comparison of the body comes first.
    // Its first upload finds 1 and is refused; the retry finds 0 and goes through.
    if (record.body == "second" && refusals-- > 0) {
      return FakeAnswer{403, QByteArrayLiteral("{\"message\":\"Invalid token\"}")};
    }
    return FakeAnswer{};
  };
  const QString id =
      start({fileItem(QStringLiteral("1.txt"), files_.write(QStringLiteral("1.txt"), "first"), 5),
             fileItem(QStringLiteral("2.txt"), files_.write(QStringLiteral("2.txt"), "second"), 6)},
            receiver.device());
  ASSERT_TRUE(finished());
  ASSERT_NE(session(id), nullptr);
  EXPECT_EQ(session(id)->status, SessionStatus::finishedWithErrors);
  // A copy, because the retry below changes the session's own entry while this one is still passed
  // along.
  const SendingFile failed = session(id)->files.values()[1];
  EXPECT_EQ(failed.status, FileStatus::failed);
  EXPECT_EQ(failed.errorMessage, QStringLiteral("[403] Invalid token"));
  EXPECT_EQ(reviews_, 0);

  // False is expected although the file goes through, and the retry in a cancelled session gives
  // false as well. Success has to be read from the session and not from this answer.
  EXPECT_FALSE(awaitTask(notifier_->sendFile(failed, true, 0, id), kLongWaitMs));
  EXPECT_EQ(session(id)->status, SessionStatus::finished);
  EXPECT_EQ(statuses(id), (std::vector<FileStatus>{FileStatus::finished, FileStatus::finished}));
  // A successful retry must clear the old message too, not only the status.
  EXPECT_FALSE(session(id)->files.values()[1].errorMessage.has_value());
}

TEST_F(SendNotifierTest, SkippedFilesAreNotSent) {
  FakeReceiver receiver(false);
  // The receiver takes one file of the two. The other is then skipped and not failed, which is why
  // the session still ends as finished and without errors.
  receiver.state().acceptCount = 1;
  const QString id =
      start({fileItem(QStringLiteral("1.txt"), files_.write(QStringLiteral("1.txt"), "one"), 3),
             fileItem(QStringLiteral("2.txt"), files_.write(QStringLiteral("2.txt"), "two"), 3)},
            receiver.device());
  ASSERT_TRUE(finished());
  EXPECT_EQ(statuses(id), (std::vector<FileStatus>{FileStatus::finished, FileStatus::skipped}));
  ASSERT_EQ(receiver.state().uploads.size(), 1u);
  EXPECT_EQ(receiver.state().uploads.front().body, QByteArrayLiteral("one"));
  EXPECT_EQ(session(id)->status, SessionStatus::finished);
}

TEST_F(SendNotifierTest, CancelStopsBothUploadsTellsTheReceiverAndRemovesTheSession) {
  FakeReceiver receiver(true);
  receiver.state().stallUploads = true;
  // With 48 MiB, far more than socket buffers take, a stalled upload is still under way when the
  // cancel comes. A small file could already have left the sender.
  const qsizetype size = 48 * 1024 * 1024;
  const QString id =
      start({fileItem(QStringLiteral("a"), files_.write(QStringLiteral("a"), QByteArray(size, 'a')),
                      size),
             fileItem(QStringLiteral("b"), files_.write(QStringLiteral("b"), QByteArray(size, 'b')),
                      size),
             fileItem(QStringLiteral("c"), files_.write(QStringLiteral("c"), QByteArray(size, 'c')),
                      size)},
            receiver.device());
  // Two uploads go at a time and both stall, so the count stays at two and the third file is held
  // back.
  ASSERT_TRUE(
      processEventsUntil([&] { return receiver.state().uploads.size() == 2; }, kLongWaitMs));
  // The receiver seeing both uploads does not yet mean that the notifier has noted both tasks. The
  // cancel works on those tasks, so this is waited for separately.
  ASSERT_TRUE(processEventsUntil(
      [&] {
        return session(id) && session(id)->sendingTasks && session(id)->sendingTasks->size() == 2;
      },
      kLongWaitMs));

  notifier_->cancelSession(id);
  // The session is gone as soon as the call returns, while the broken connections and the notice
  // to the receiver follow only when the event loop runs.
  EXPECT_TRUE(notifier_->state().empty());
  ASSERT_TRUE(processEventsUntil(
      [&] {
        const auto& uploads = receiver.state().uploads;
        return uploads[0].disconnected && uploads[1].disconnected &&
               !receiver.state().cancels.empty();
      },
      kLongWaitMs));
  for (const auto& upload : receiver.state().uploads) EXPECT_FALSE(upload.complete);
  // The task of startSession() has to end by itself even though its session has been taken away
  // beneath it.
  ASSERT_TRUE(finished());
  EXPECT_EQ(receiver.state().uploads.size(), 2u);  // the third file never started
  ASSERT_EQ(receiver.state().cancels.size(), 1u);
  EXPECT_EQ(receiver.state().cancels.front(),
            (QList<std::pair<QString, QString>>{
                {QStringLiteral("sessionId"), QStringLiteral("remote-1")}}));
  // The session's progress has to go with it, or entries would remain that belong to no session.
  EXPECT_TRUE(progress_.state().isEmpty());
}

TEST_F(SendNotifierTest, ReceiverCancelStopsUploadsAndKeepsTheSession) {
  FakeReceiver receiver(false);
  receiver.state().stallUploads = true;
  const qsizetype size = 48 * 1024 * 1024;
  const QString id =
      start({fileItem(QStringLiteral("a"), files_.write(QStringLiteral("a"), QByteArray(size, 'a')),
                      size),
             fileItem(QStringLiteral("b"), files_.write(QStringLiteral("b"), QByteArray(size, 'b')),
                      size)},
            receiver.device());
  ASSERT_TRUE(processEventsUntil(
      [&] {
        return session(id) && session(id)->sendingTasks && !session(id)->sendingTasks->empty();
      },
      kLongWaitMs));
  // A wrong session id is refused even from the right address. Without an id the address must be
  // the target's own, and with a single session running that is enough.
  EXPECT_FALSE(
      notifier_->cancelSessionOfReceiver(QStringLiteral("another"), QStringLiteral("127.0.0.1")));
  EXPECT_FALSE(notifier_->cancelSessionOfReceiver(std::nullopt, QStringLiteral("127.0.0.2")));
  EXPECT_TRUE(notifier_->cancelSessionOfReceiver(std::nullopt, QStringLiteral("127.0.0.1")));
  ASSERT_TRUE(finished());
  // Unlike a cancel by the sender, this one leaves the session in the state, so its outcome can
  // still be shown.
  ASSERT_NE(session(id), nullptr);
  EXPECT_EQ(session(id)->status, SessionStatus::canceledByReceiver);
  EXPECT_TRUE(session(id)->endTime.has_value());
  // The cancel came from the receiver, so it must not be sent back to it.
  EXPECT_TRUE(receiver.state().cancels.empty());
  // The upload that the cancel cut did not fail of its own: no error, and no retry offered.
  for (const auto& [fileId, file] : session(id)->files) {
    EXPECT_NE(file.status, FileStatus::failed) << fileId.toStdString();
    EXPECT_FALSE(file.errorMessage) << fileId.toStdString();
  }
}

// A "1.0" receiver names no session in its cancel: while two send sessions run it is refused
// from either target's address; once one is left, it cancels that one.
TEST_F(SendNotifierTest, ALegacyReceiversCancelNeedsTheOnlySendSession) {
  FakeReceiver first(false), second(false);
  first.state().stallUploads = true;
  second.state().stallUploads = true;
  const qsizetype size = 48 * 1024 * 1024;
  const QString firstId =
      start({fileItem(QStringLiteral("a"), files_.write(QStringLiteral("a"), QByteArray(size, 'a')),
                      size)},
            first.device(QStringLiteral("1.0")));
  Device other = second.device(QStringLiteral("1.0"));
  // Another loopback address lets two receivers on one machine pass for two hosts, which is what
  // the address check needs.
  other.ip = QStringLiteral("127.0.0.2");
  // start() expects a single session and sets done_ anew, so the second session is started by hand
  // with an outcome of its own.
  const auto secondDone = std::make_shared<TaskOutcome<bool>>();
  driveVoidTask(notifier_->startSession(
                    false,
                    {fileItem(QStringLiteral("b"),
                              files_.write(QStringLiteral("b"), QByteArray(size, 'b')), size)},
                    other),
                secondDone);
  ASSERT_EQ(notifier_->state().size(), 2u);
  // The second id is whichever key is not the first one, so the order of the two sessions in the
  // state does not matter.
  const QString secondId = notifier_->state().keys().front() == firstId
                               ? notifier_->state().keys().back()
                               : notifier_->state().keys().front();
  // Both sessions have to be sending before the cancels are tried, or a refusal could be due to a
  // session that was still waiting.
  ASSERT_TRUE(processEventsUntil(
      [&] {
        return session(firstId)->status == SessionStatus::sending &&
               session(secondId)->status == SessionStatus::sending;
      },
      kLongWaitMs));

  EXPECT_FALSE(notifier_->cancelSessionOfReceiver(std::nullopt, QStringLiteral("127.0.0.1")));
  EXPECT_FALSE(notifier_->cancelSessionOfReceiver(std::nullopt, QStringLiteral("127.0.0.2")));
  EXPECT_EQ(session(firstId)->status, SessionStatus::sending);
  EXPECT_EQ(session(secondId)->status, SessionStatus::sending);

  notifier_->cancelSession(secondId);
  ASSERT_EQ(notifier_->state().size(), 1u);
  // Being the only session left is not enough: the address of the session that has gone is still
  // refused.
  EXPECT_FALSE(notifier_->cancelSessionOfReceiver(std::nullopt, QStringLiteral("127.0.0.2")));
  EXPECT_TRUE(notifier_->cancelSessionOfReceiver(std::nullopt, QStringLiteral("127.0.0.1")));
  EXPECT_EQ(session(firstId)->status, SessionStatus::canceledByReceiver);
  ASSERT_TRUE(finished());
  EXPECT_TRUE(processEventsUntil([&] { return secondDone->done; }, kLongWaitMs));
}

// The receiver's user cancelled: its broken uploads and its cancel notice may reach us in
// either order, and either way the session ends cancelled by the receiver, with no file in
// error and nothing to retry.
TEST_F(SendNotifierTest, TheReceiversCancelWinsWhateverArrivesFirst) {
  for (const bool noticeFirst : {true, false}) {
    SCOPED_TRACE(noticeFirst ? "notice first" : "broken uploads first");
    FakeReceiver receiver(false);
    // The receiver's session is gone: what its server answers every upload then.
    receiver.state().uploadAnswer = [](const UploadRecord&) {
      return FakeAnswer{500, QByteArrayLiteral("{\"message\":\"Server is in invalid state\"}")};
    };
    // Stalled large uploads are still open when the notice comes. In the other round 4 bytes
    // arrive at once and are answered with the 500, so the failures come first.
    receiver.state().stallUploads = noticeFirst;
    const qsizetype size = noticeFirst ? 48 * 1024 * 1024 : 4;
    const QString id =
        start({fileItem(QStringLiteral("a"),
                        files_.write(QStringLiteral("a"), QByteArray(size, 'a')), size),
               fileItem(QStringLiteral("b"),
                        files_.write(QStringLiteral("b"), QByteArray(size, 'b')), size),
               fileItem(QStringLiteral("c"),
                        files_.write(QStringLiteral("c"), QByteArray(size, 'c')), size)},
              receiver.device());
    if (noticeFirst) {
      ASSERT_TRUE(processEventsUntil(
          [&] {
            return session(id) && session(id)->sendingTasks && !session(id)->sendingTasks->empty();
          },
          kLongWaitMs));
    } else {
      // Every upload came back broken and the transfer already ended with errors.
      ASSERT_TRUE(finished());
      ASSERT_EQ(session(id)->status, SessionStatus::finishedWithErrors);
    }
    // The notice has to be accepted even in the second round, where the session has already ended
    // with errors, and it replaces that status.
    EXPECT_TRUE(notifier_->cancelSessionOfReceiver(QStringLiteral("remote-1"),
                                                   QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(finished());
    ASSERT_NE(session(id), nullptr);
    EXPECT_EQ(session(id)->status, SessionStatus::canceledByReceiver);
    // In the second round the files had already failed, so the notice must also take back their
    // status and message.
    for (const auto& [fileId, file] : session(id)->files) {
      EXPECT_NE(file.status, FileStatus::failed) << fileId.toStdString();
      EXPECT_FALSE(file.errorMessage) << fileId.toStdString();
    }
    // Nothing of a cancelled session can be sent again.
    const std::size_t uploads = receiver.state().uploads.size();
    // A refused retry gives the same false as a successful one, so the number of uploads before
    // and after is what shows that nothing was sent.
    EXPECT_FALSE(
        awaitTask(notifier_->sendFile(session(id)->files.values()[0], true, 0, id), kLongWaitMs));
    EXPECT_EQ(receiver.state().uploads.size(), uploads);
    // The next round calls start(), which expects a single session and takes the front key, so
    // this one has to be removed first.
    notifier_->closeSession(id);
  }
}

TEST_F(SendNotifierTest, CancelWhileWaitingWithdrawsTheRequest) {
  FakeReceiver receiver(false);
  receiver.state().prepareAnswers = {{401, "{}"}};
  presenter_.pins = {};
  Device target = receiver.device();
  const QString id = start({textItem(QStringLiteral("x"))}, target);
  // No wait stands between start() and this call, so the offer is still open and the receiver's
  // 401 has not been dealt with.
  notifier_->cancelSession(id);
  EXPECT_TRUE(notifier_->state().empty());
  ASSERT_TRUE(finished());
  // Checked again after the task has ended, because the late answer must not bring the session
  // back.
  EXPECT_TRUE(notifier_->state().empty());
  ASSERT_TRUE(processEventsUntil([&] { return !receiver.state().cancels.empty(); }, kLongWaitMs));
  EXPECT_TRUE(receiver.state().cancels.front().isEmpty());  // no remote session yet
}

}  // namespace
}  // namespace bryndle::test
