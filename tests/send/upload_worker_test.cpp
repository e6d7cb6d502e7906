/*
 * Sends files and byte buffers through the upload workers to a FakeReceiver and checks both ends:
 * the requests the receiver recorded and the progress stream the caller collected. A test sets up
 * the receiver, calls upload() of the fixture, hands the returned progress to collect() and runs
 * the event loop until that stream is done. Only then are its items and errors read, since they
 * fill up while events are processed. The receiver's state() is shared by both sides: tests set
 * its behaviour before uploading and read its records afterwards.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "send/worker_fixture.h"

namespace bryndle::test {
namespace {

using UploadWorker = WorkersFixture;

// A stream counts as done after a failure too, so tests of failing uploads wait here as well.
// False means the time ran out, and ASSERT_TRUE then stops the test before it reads half-filled
// results.
bool ended(const std::shared_ptr<CollectedStream<double>>& collected) {
  return processEventsUntil([&] { return collected->done; }, kLongWaitMs);
}

// One row of the route table. The name becomes part of the test's name, so it has to be unique and
// may hold only letters, digits and underscores. withSession decides both what is sent and whether
// sessionId is expected in the query.
struct TargetCase {
  const char* name;
  bool https;
  const char* version;
  const char* path;
  bool withSession;
};

class UploadTargets : public UploadWorker, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(UploadTargets, PostsTheWholeFileToTheRouteOfTheTargetsVersion) {
  const TargetCase& c = GetParam();
  FakeReceiver receiver(c.https);
  TestFiles files;
  // That is 716,813 bytes. The count is odd, so no block size that is a power of two above 1
  // divides it, and a lost tail would show in the length and in the body.
  const QByteArray content = patternBytes(700 * 1024 + 13);
  const QString path = files.write(QStringLiteral("a.txt"), content);

  // Without a session std::nullopt has to be passed explicitly, because leaving the argument out
  // would send the default "remote-1".
  auto result =
      upload(1, receiver.device(QString::fromLatin1(c.version)), path, std::nullopt, content.size(),
             c.withSession ? std::optional(QStringLiteral("remote-1")) : std::nullopt);
  auto collected = collect(std::move(result.progress));
  ASSERT_TRUE(ended(collected));

  EXPECT_TRUE(collected->errors.isEmpty())
      << collected->errors.join(QStringLiteral("; ")).toStdString();
  // Fatal on purpose of the next line: front() of an empty container is undefined.
  ASSERT_EQ(receiver.state().uploads.size(), 1u);
  const UploadRecord& record = receiver.state().uploads.front();
  EXPECT_EQ(record.path, QString::fromLatin1(c.path));
  // A list of pairs rather than a map, so the order of the parameters and any duplicate count in
  // the comparison.
  QList<std::pair<QString, QString>> query;
  if (c.withSession) query.append({QStringLiteral("sessionId"), QStringLiteral("remote-1")});
  query.append({QStringLiteral("fileId"), QStringLiteral("file-1")});
  // The token holds a space and an ampersand. Sent unescaped, the ampersand would end the value at
  // "tok en" and start a new parameter "1", so equality here shows that it was encoded and decoded
  // whole.
  query.append({QStringLiteral("token"), QStringLiteral("tok en&1")});
  EXPECT_EQ(record.query, query);
  EXPECT_EQ(record.contentType, QStringLiteral("text/plain"));
  EXPECT_EQ(record.contentLength, static_cast<std::uint64_t>(content.size()));
  // Compared inside EXPECT_TRUE, so a mismatch does not print some 700 KiB of bytes.
  EXPECT_TRUE(record.body == content);
  ASSERT_FALSE(collected->items.isEmpty());
  // Progress may repeat a value but never fall back, and it has to end at 1.
  EXPECT_TRUE(std::is_sorted(collected->items.begin(), collected->items.end()));
  EXPECT_DOUBLE_EQ(collected->items.last(), 1.0);
}

// Version 2.1 must lead to the v2 upload route over both transports, and 1.0 to the v1 send route,
// where no sessionId appears in the query.
INSTANTIATE_TEST_SUITE_P(
    Versions, UploadTargets,
    ::testing::Values(TargetCase{"CurrentOverHttps", true, "2.1", "/api/skiffra/v2/upload", true},
                      TargetCase{"CurrentOverHttp", false, "2.1", "/api/skiffra/v2/upload", true},
                      TargetCase{"LegacyWithoutSession", false, "1.0", "/api/skiffra/v1/send",
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers the two smallest sources: bytes held in memory, with no path, and a file of length 0.
// They run on different workers at the same time.
TEST_F(UploadWorker, SendsBytesAndAnEmptyFileWithTheirExactLength) {
  FakeReceiver receiver(false);
  TestFiles files;
  const QString empty = files.write(QStringLiteral("empty.bin"), {});

  auto fromBytes =
      collect(upload(0, receiver.device(), std::nullopt, QByteArrayLiteral("hello"), 5).progress);
  auto fromEmpty = collect(upload(1, receiver.device(), empty, std::nullopt, 0).progress);
  ASSERT_TRUE(ended(fromBytes));
  ASSERT_TRUE(ended(fromEmpty));

  EXPECT_TRUE(fromBytes->errors.isEmpty());
  EXPECT_TRUE(fromEmpty->errors.isEmpty());
  ASSERT_EQ(receiver.state().uploads.size(), 2u);
  // The two requests may arrive in either order, so each record is recognised by its content
  // length. A record of any length but 5 or 0 would leave the count below 2.
  int seen = 0;
  for (const auto& record : receiver.state().uploads) {
    if (record.contentLength == 5u) {
      EXPECT_EQ(record.body, QByteArrayLiteral("hello"));
      ++seen;
    } else if (record.contentLength == 0u) {
      EXPECT_TRUE(record.body.isEmpty());
      ++seen;
    }
  }
  EXPECT_EQ(seen, 2);
  // An empty file is wholly sent: its progress is 1, never a division by zero.
  ASSERT_FALSE(fromEmpty->items.isEmpty());
  // The check for items just above is needed, because over an empty list this loop would pass
  // without testing anything.
  for (double ratio : fromEmpty->items) EXPECT_DOUBLE_EQ(ratio, 1.0);
}

// The path is formed but no file is written there. The failure has to come before any request goes
// out, so the receiver records no upload, and the error must name the file.
TEST_F(UploadWorker, MissingFileFailsOnceWithItsReason) {
  FakeReceiver receiver(false);
  TestFiles files;
  auto collected =
      collect(upload(0, receiver.device(), files.path(QStringLiteral("gone.txt")), std::nullopt, 10)
                  .progress);
  ASSERT_TRUE(ended(collected));
  ASSERT_EQ(collected->errors.size(), 1);
  EXPECT_TRUE(collected->errors.front().contains(QStringLiteral("gone.txt")));
  EXPECT_TRUE(receiver.state().uploads.empty());
}

TEST_F(UploadWorker, RefusedUploadFailsWithTheStatusAndMessage) {
  FakeReceiver receiver(true);
  // Set before the upload starts, so that the first request already gets this answer. The expected
  // error joins the status in brackets with the message field of the JSON body, not the raw body.
  // Comparing the whole list also shows that there is exactly one error.
  receiver.state().uploadAnswer = [](const UploadRecord&) {
    return FakeAnswer{403, QByteArrayLiteral("{\"message\":\"Invalid token\"}")};
  };
  auto collected =
      collect(upload(0, receiver.device(), std::nullopt, QByteArrayLiteral("x"), 1).progress);
  ASSERT_TRUE(ended(collected));
  EXPECT_EQ(collected->errors, QStringList{QStringLiteral("[403] Invalid token")});
}

TEST_F(UploadWorker, PeerWithAnotherCertificateGetsNothing) {
  FakeReceiver receiver(true);
  Device impostor = receiver.device();
  // The address stays that of the receiver, but the expected fingerprint is the sender's own
  // certificate hash: well formed, yet not the one this peer presents. The receiver speaks HTTPS,
  // as over plain HTTP there would be no certificate to compare.
  impostor.fingerprint = senderIdentity().certificateHash;
  auto collected =
      collect(upload(0, impostor, std::nullopt, QByteArrayLiteral("secret"), 6).progress);
  ASSERT_TRUE(ended(collected));
  EXPECT_EQ(collected->errors.size(), 1);
  EXPECT_TRUE(receiver.state().uploads.empty());
}

// The actual size is what lies on disk, the announced size what upload() is told. Each row makes
// the two differ.
struct SizeCase {
  const char* name;
  qsizetype actual;
  qint64 announced;
};

class ChangedFiles : public UploadWorker, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ChangedFiles, FileOfAnotherSizeThanAnnouncedFailsAndNeverCompletesTheBody) {
  const SizeCase& c = GetParam();
  FakeReceiver receiver(false);
  TestFiles files;
  const QString path = files.write(QStringLiteral("changed.bin"), patternBytes(c.actual));
  auto collected = collect(upload(0, receiver.device(), path, std::nullopt, c.announced).progress);
  ASSERT_TRUE(ended(collected));
  ASSERT_EQ(collected->errors.size(), 1);
  EXPECT_TRUE(collected->errors.front().contains(QStringLiteral("changed while")))
      << collected->errors.front().toStdString();
  // The sender's error can reach the test before the receiver notices the closed connection, so
  // its record needs time to settle. A complete body also ends the wait, so that case fails in the
  // loop below and not by running out of time.
  ASSERT_TRUE(processEventsUntil(
      [&] {
        const auto& uploads = receiver.state().uploads;
        return uploads.empty() || uploads.front().disconnected || uploads.front().complete;
      },
      kLongWaitMs));
  // No record at all passes too: the sender may fail before it sends a request.
  for (const auto& record : receiver.state().uploads) EXPECT_FALSE(record.complete);
}

// GrownByOneByte is the narrowest case: the first 614,400 bytes of the file fill the announced
// length exactly, and only byte 614,401 gives the change away. The other rows cover half a file, a
// tiny file and one that became empty.
INSTANTIATE_TEST_SUITE_P(Sizes, ChangedFiles,
                         ::testing::Values(SizeCase{"Shrunk", 300 * 1024, 600 * 1024},
                                           SizeCase{"GrownByOneByte", 600 * 1024 + 1, 600 * 1024},
                                           SizeCase{"GrownSmall", 10, 4},
                                           SizeCase{"EmptiedEntirely", 0, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadWorker, CancelStopsARunningUploadAtOnceWithOneFailure) {
  FakeReceiver receiver(true);
  receiver.state().stallUploads = true;
  TestFiles files;
  // 48 MiB is far more than socket buffers usually hold, so with the receiver stalled the body is
  // still unfinished when the cancel arrives.
  const qsizetype size = 48 * 1024 * 1024;
  const QString path = files.write(QStringLiteral("big.bin"), QByteArray(size, 'b'));
  auto result = upload(1, receiver.device(), path, std::nullopt, size);
  const std::int64_t taskId = result.taskId;
  auto collected = collect(std::move(result.progress));
  // Waiting for the receiver's record makes sure that the cancel meets a running request and not
  // one still to be started. It also makes the later calls of front() valid.
  ASSERT_TRUE(processEventsUntil([&] { return !receiver.state().uploads.empty(); }, kLongWaitMs));

  controller_->dispatch(IsolateHttpUploadCancelAction{1, taskId});
  ASSERT_TRUE(ended(collected));
  EXPECT_EQ(collected->errors.size(), 1);
  ASSERT_TRUE(processEventsUntil([&] { return receiver.state().uploads.front().disconnected; },
                                 kLongWaitMs));
  EXPECT_FALSE(receiver.state().uploads.front().complete);

  // A second cancel, and a cancel of an unknown id, change nothing.
  controller_->dispatch(IsolateHttpUploadCancelAction{1, taskId});
  controller_->dispatch(IsolateHttpUploadCancelAction{1, 987654});
  // Another upload on the same worker 1 shows that the stray cancels left it able to work.
  // Stalling is turned off first, or this upload would hang like the one before.
  receiver.state().stallUploads = false;
  auto next =
      collect(upload(1, receiver.device(), std::nullopt, QByteArrayLiteral("ok"), 2).progress);
  ASSERT_TRUE(ended(next));
  EXPECT_TRUE(next->errors.isEmpty());
}

TEST_F(UploadWorker, TwoUploadsOnOneWorkerReportUnderTheirOwnIds) {
  FakeReceiver receiver(false);
  TestFiles files;
  const QString first = files.write(QStringLiteral("1.bin"), patternBytes(900 * 1024));
  auto a = upload(0, receiver.device(), first, std::nullopt, 900 * 1024);
  auto b = upload(0, receiver.device(), std::nullopt, QByteArrayLiteral("second"), 6);
  // Both uploads run on worker 0, and a cancel action names an upload by worker and task id, so
  // equal ids would make the two impossible to tell apart.
  EXPECT_NE(a.taskId, b.taskId);
  auto ca = collect(std::move(a.progress));
  auto cb = collect(std::move(b.progress));
  ASSERT_TRUE(ended(ca));
  ASSERT_TRUE(ended(cb));
  EXPECT_TRUE(ca->errors.isEmpty());
  EXPECT_TRUE(cb->errors.isEmpty());
  EXPECT_EQ(receiver.state().uploads.size(), 2u);
}

}  // namespace
}  // namespace bryndle::test

namespace bryndle::test {
namespace {
TEST_F(UploadWorker, CancelOfUploadsOnBothWorkersReachesTheReceiver) {
  FakeReceiver receiver(true);
  receiver.state().stallUploads = true;
  TestFiles files;
  const qsizetype size = 48 * 1024 * 1024;
  const QString a = files.write(QStringLiteral("a.bin"), QByteArray(size, 'a'));
  const QString b = files.write(QStringLiteral("b.bin"), QByteArray(size, 'b'));
  auto first = upload(0, receiver.device(), a, std::nullopt, size);
  auto second = upload(1, receiver.device(), b, std::nullopt, size);
  auto ca = collect(std::move(first.progress));
  auto cb = collect(std::move(second.progress));
  // Both requests have to be at the receiver before the cancels, and the indexes 0 and 1 used
  // below rely on these two records.
  ASSERT_TRUE(
      processEventsUntil([&] { return receiver.state().uploads.size() == 2; }, kLongWaitMs));
  // Each id goes with the index of the worker that runs it: 0 for first, 1 for second.
  controller_->dispatch(IsolateHttpUploadCancelAction{0, first.taskId});
  controller_->dispatch(IsolateHttpUploadCancelAction{1, second.taskId});
  ASSERT_TRUE(ended(ca));
  ASSERT_TRUE(ended(cb));
  EXPECT_EQ(ca->errors.size(), 1);
  EXPECT_EQ(cb->errors.size(), 1);
  EXPECT_TRUE(processEventsUntil(
      [&] {
        return receiver.state().uploads[0].disconnected && receiver.state().uploads[1].disconnected;
      },
      kLongWaitMs));
  for (const auto& record : receiver.state().uploads) EXPECT_FALSE(record.complete);
}
}  // namespace
}  // namespace bryndle::test
