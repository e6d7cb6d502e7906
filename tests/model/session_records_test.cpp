/*
 * Exercises the records that describe a file transfer, on the receiving and the sending side.
 * Small builders make files and receive sessions, which are then judged for being over, searched
 * for a message, copied with changes, compared and turned into text. The copy tests fix how a
 * field left out differs from one given as empty, and the text tests fix which values may show up
 * in the output.
 */
#include "core/record_hash.h"
#include "core/record_text.h"
#include "model/receive_session_state.h"
#include "model/send_session_state.h"

#include <gtest/gtest.h>

namespace bryndle {
namespace {

// The size is 3 whatever the name or preview, so the expected texts below can rely on it.
FileDto file(const char* id, const char* name, FileType type = FileType::other,
             std::optional<QString> preview = std::nullopt) {
  return FileDto{.id = QString::fromUtf8(id),
                 .fileName = QString::fromUtf8(name),
                 .size = 3,
                 .fileType = type,
                 .preview = std::move(preview)};
}

ReceiveSessionState sessionWith(std::initializer_list<FileDto> files) {
  ReceiveSessionState session{.sessionId = QStringLiteral("s")};
  for (const auto& dto : files) {
    // Files are keyed by their id, so ids in the list must differ: a repeated one would replace
    // the earlier file.
    session.files.insertOrAssign(dto.id, ReceivingFile{.file = dto});
  }
  return session;
}

TEST(FileStatusTests, JudgeWhetherASessionIsOver) {
  using enum FileStatus;
  // With no files there is nothing left to wait for, so both checks hold for an empty list.
  EXPECT_TRUE(isFinishedOrError(std::vector<FileStatus>{}));
  EXPECT_TRUE(isFinishedOrSkipped(std::vector<FileStatus>{}));
  // A skipped file counts as done in both checks; a failed one only in isFinishedOrError, as the
  // last expectation shows.
  EXPECT_TRUE(isFinishedOrError({finished, failed, skipped}));
  EXPECT_FALSE(isFinishedOrError({finished, queue}));
  EXPECT_FALSE(isFinishedOrError({finished, sending}));
  EXPECT_TRUE(isFinishedOrSkipped({finished, skipped}));
  EXPECT_FALSE(isFinishedOrSkipped({finished, failed}));
}

TEST(ReceiveSession, MessageIsTheOnlyTextFilesPreview) {
  EXPECT_EQ(sessionWith({file("a", "a.txt", FileType::text, QStringLiteral("hi"))}).message(),
            QStringLiteral("hi"));
  EXPECT_EQ(sessionWith({file("a", "a.txt", FileType::text)}).message(), std::nullopt);
  EXPECT_EQ(sessionWith({file("a", "a.png", FileType::image, QStringLiteral("hi"))}).message(),
            std::nullopt);
  // With two text files neither preview is chosen, even though each would be a message on its own.
  EXPECT_EQ(sessionWith({file("a", "a.txt", FileType::text, QStringLiteral("1")),
                         file("b", "b.txt", FileType::text, QStringLiteral("2"))})
                .message(),
            std::nullopt);
  EXPECT_EQ(sessionWith({}).message(), std::nullopt);
}

TEST(ReceiveSession, ContainsDirectoriesWhenANameHoldsASlash) {
  // One name with a slash is enough; the plain name beside it does not change the answer.
  EXPECT_TRUE(sessionWith({file("a", "a/b.txt"), file("c", "c.txt")}).containsDirectories());
  EXPECT_FALSE(sessionWith({file("a", "a.txt")}).containsDirectories());
}

TEST(SessionCopy, EmptyValueClearsAnOptionalFieldButNotARequiredOne) {
  const SendingFile original{.file = file("a", "a.txt"),
                             .status = FileStatus::failed,
                             .errorMessage = QStringLiteral("disk full")};
  // An empty value that is given clears errorMessage, while status, which is left out, stays
  // failed.
  const SendingFile cleared = original.copyWith({.errorMessage = std::nullopt});
  EXPECT_EQ(cleared.errorMessage, std::nullopt);
  EXPECT_EQ(cleared.status, FileStatus::failed);
  // A status cannot be empty, so an empty value here means "keep" and the copy equals the
  // original.
  const SendingFile kept = original.copyWith({.status = std::nullopt});
  EXPECT_EQ(kept, original);
  const SendingFile replaced =
      original.copyWith({.status = FileStatus::queue, .token = QStringLiteral("t")});
  EXPECT_EQ(replaced.status, FileStatus::queue);
  EXPECT_EQ(replaced.token, QStringLiteral("t"));
  EXPECT_EQ(replaced.errorMessage, QStringLiteral("disk full"));
  EXPECT_EQ(original.status, FileStatus::failed);
}

TEST(SessionCopy, ReceiveSessionDropsItsAnswerChannel) {
  ReceiveSessionState waiting = sessionWith({file("a", "a.txt")});
  waiting.responseHandler = ReceiveResponseHandler();
  // Giving an empty responseHandler removes the channel from the copy alone; the session it was
  // copied from keeps its own, as the last check shows.
  const auto answered = waiting.copyWith(
      {.status = SessionStatus::sending, .startTime = 1000, .responseHandler = std::nullopt});
  EXPECT_FALSE(answered.responseHandler.has_value());
  EXPECT_EQ(answered.startTime, 1000);
  EXPECT_EQ(answered.status, SessionStatus::sending);
  EXPECT_TRUE(waiting.responseHandler.has_value());
}

TEST(SessionEquality, AnswerChannelsCompareByIdentity) {
  ReceiveSessionState a = sessionWith({});
  a.responseHandler = ReceiveResponseHandler();
  // A copied session refers to the same channel and so stays equal, and equal sessions must have
  // equal hashes. A newly made channel is a different one, although nothing else in the session
  // has changed.
  ReceiveSessionState copy = a;
  EXPECT_EQ(a, copy);
  EXPECT_EQ(hashOf(a), hashOf(copy));
  ReceiveSessionState other = a;
  other.responseHandler = ReceiveResponseHandler();
  EXPECT_NE(a, other);
}

TEST(SessionText, ShowsByteCountsAndNeverTokensOrContent) {
  const SendingFile message{.file = file("m", "m.txt", FileType::text),
                            .token = QStringLiteral("secret-token"),
                            .bytes = QByteArray("hello world")};
  const std::string text = toText(message).toStdString();
  // The 11 is the length of "hello world", while size: 3 comes from the file() builder; the two
  // are independent. The token is masked rather than left out, so one can still see that it is
  // set.
  EXPECT_EQ(text,
            "SendingFile(file: FileDto(id: m, fileName: m.txt, size: 3, fileType: FileType.text), "
            "status: FileStatus.queue, token: ***, thumbnail: null, asset: null, path: null, "
            "bytes: 11, errorMessage: null)");
  ReceiveSessionState session = sessionWith({file("a", "a.txt")});
  const FileToken token = FileToken::random();
  // The file is replaced under its own key. The changed copy is complete before the insertion
  // starts, so the pointer from find() is not used afterwards.
  session.files.insertOrAssign(QStringLiteral("a"),
                               session.files.find(QStringLiteral("a"))->copyWith({.token = token}));
  EXPECT_EQ(toText(session).indexOf(token.toString()), -1);
  // Shows that the token field is printed at all; without this the check above would also pass if
  // the field were missing.
  EXPECT_NE(toText(session).indexOf(QStringLiteral("token: ***")), -1);
}

TEST(SessionText, SendSessionListsAllTenFields) {
  const SendSessionState session{.sessionId = QStringLiteral("s"),
                                 .sendingTasks = std::vector<SendingTask>{{1, 7}}};
  const std::string text = toText(session).toStdString();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // device's own text in the middle is left open, and the remaining fields are matched separately.
  EXPECT_EQ(text.rfind("SendSessionState(sessionId: s, remoteSessionId: null, background: false, "
                       "status: SessionStatus.waiting, target: Device(",
                       0),
            0u);
  EXPECT_NE(text.find("files: {}, startTime: null, endTime: null, "
                      "sendingTasks: (SendingTask(isolateIndex: 1, taskId: 7)), "
                      "errorMessage: null)"),
            std::string::npos);
}

}  // namespace
}  // namespace bryndle
