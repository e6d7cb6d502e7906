/*
 * Checks the history of received files and messages: its order, its limit, when it is written and
 * how stored entries are read back. Additions go through dispatchAsync to a service over a fake
 * store, and the tests compare the service's state with the JSON strings in stored_. Services made
 * by start() have no pause between writes, while one test sets a pause of a minute to hold an
 * addition back. The last test formats an entry's time by itself, under a time zone fixed for its
 * duration.
 */
#include "provider/receive_history_service.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "common/model/device.h"
#include "common/util/logger.h"
#include "core/record_json.h"
#include "fake_list_store.h"
#include "support/await_task.h"

namespace bryndle {
namespace {

QStringList gHistoryPrinted;
void captureHistoryLog(const QString& text) { gHistoryPrinted << text; }

// The number sets the id, name, path and size, and moves the time on by one second per step.
// Number 2 gives 1,735,000,002,000 ms, which is 2024-12-24 00:26:42 UTC.
AddHistoryEntryAction receivedFile(int number) {
  return AddHistoryEntryAction{
      .id = QStringLiteral("file-%1").arg(number),
      .fileName = QStringLiteral("photo%1.jpg").arg(number),
      .fileType = FileType::image,
      .path = QStringLiteral("/home/me/Downloads/photo%1.jpg").arg(number),
      .fileSize = 1000 + number,
      .senderAlias = QStringLiteral("Phone"),
      .timestamp = QDateTime::fromMSecsSinceEpoch(1'735'000'000'000 + number * 1000, Qt::UTC),
  };
}

// The extra text lands right after the last field, so it must be empty or begin with a comma for
// the entry to stay valid JSON.
QString storedEntry(const char* extra) {
  return QStringLiteral(R"({"id":"m","fileName":"hi","fileType":"text","path":null,)"
                        R"("savedToGallery":false,"fileSize":2,"senderAlias":"Phone",)"
                        R"("timestamp":"2025-01-02T15:04:00.000Z"%1})")
      .arg(QString::fromLatin1(extra));
}

class ReceiveHistoryServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gHistoryPrinted.clear();
    setLogSink(&captureHistoryLog);
  }
  void TearDown() override { setLogSink(nullptr); }

  std::unique_ptr<ReceiveHistoryService> start() {
    // The zero pause lets additions made one after another be written without a wait.
    return std::make_unique<ReceiveHistoryService>(std::make_shared<test::FakeListStore>(stored_),
                                                   nullptr, std::chrono::milliseconds(0));
  }
  // Waits for the addition to end and passes on its exception, which the failed write test relies
  // on.
  void add(ReceiveHistoryService& service, AddHistoryEntryAction action) {
    test::runTask(service.dispatchAsync(std::move(action)));
  }

  std::shared_ptr<test::StoredLists> stored_ = std::make_shared<test::StoredLists>();
};

TEST_F(ReceiveHistoryServiceTest, EntriesSurviveARestartNewestFirst) {
  {
    auto service = start();
    add(*service, receivedFile(1));
    add(*service, receivedFile(2));
  }
  ASSERT_EQ(stored_->receiveHistory.size(), 2);
  // Index 0 holds the newest entry in the store as well as in the state, so loading needs no
  // reordering.
  const auto newest = parseJson(stored_->receiveHistory[0].toStdString());
  EXPECT_EQ(newest["id"], "file-2");
  EXPECT_EQ(newest["fileType"], "image");
  EXPECT_EQ(newest["timestamp"], "2024-12-24T00:26:42.000Z");

  auto restarted = start();
  ASSERT_EQ(restarted->state().size(), 2u);
  EXPECT_EQ(restarted->state()[0].id, QStringLiteral("file-2"));
  EXPECT_EQ(restarted->state()[1].path, QStringLiteral("/home/me/Downloads/photo1.jpg"));
  // The time goes through text with milliseconds and must come back as the same instant.
  EXPECT_EQ(restarted->state()[1].timestamp, receivedFile(1).timestamp);
}

TEST_F(ReceiveHistoryServiceTest, KeepsOnlyTheThirtyNewest) {
  auto service = start();
  for (int i = 1; i <= 30; ++i) add(*service, receivedFile(i));
  ASSERT_EQ(service->state().size(), 30u);
  // The list is full with 1 to 30. Number 31 goes in front and pushes out number 1, which leaves
  // 31 down to 2.
  add(*service, receivedFile(31));
  ASSERT_EQ(service->state().size(), 30u);
  EXPECT_EQ(service->state().front().id, QStringLiteral("file-31"));
  EXPECT_EQ(service->state().back().id, QStringLiteral("file-2"));
  EXPECT_EQ(stored_->receiveHistory.size(), 30);
}

TEST_F(ReceiveHistoryServiceTest, NothingIsAddedOrWrittenWhileHistoryIsOff) {
  auto service = start();
  add(*service, receivedFile(1));
  const QStringList before = stored_->receiveHistory;
  const int writes = stored_->writes;
  // Switched off while the service is running, so the setting has to take effect without a
  // restart. The entry already there stays.
  stored_->saveToHistory = false;
  add(*service, receivedFile(2));
  EXPECT_EQ(service->state().size(), 1u);
  EXPECT_EQ(stored_->receiveHistory, before);
  EXPECT_EQ(stored_->writes, writes);
}

TEST_F(ReceiveHistoryServiceTest, AFailedWriteKeepsTheState) {
  auto service = start();
  add(*service, receivedFile(1));
  stored_->failWrites = true;
  // The new entry must not show up in the state when it could not be stored.
  EXPECT_THROW(add(*service, receivedFile(2)), std::runtime_error);
  ASSERT_EQ(service->state().size(), 1u);
  EXPECT_EQ(service->state()[0].id, QStringLiteral("file-1"));
}

TEST_F(ReceiveHistoryServiceTest, OverlappingAdditionsAreAllKept) {
  stored_->slowWrites = true;
  auto service = start();
  auto first = service->dispatchAsync(receivedFile(1));
  // Starts before the first addition is awaited, so the slow write of one overlaps the other. The
  // order of dispatch still decides which counts as newest.
  auto second = service->dispatchAsync(receivedFile(2));
  test::runTask(std::move(first));
  test::runTask(std::move(second));
  ASSERT_EQ(service->state().size(), 2u);
  EXPECT_EQ(service->state()[0].id, QStringLiteral("file-2"));
  EXPECT_EQ(stored_->receiveHistory.size(), 2);
}

TEST_F(ReceiveHistoryServiceTest, AdditionsThatComeTogetherAreWrittenOnce) {
  auto service = start();
  add(*service, receivedFile(1));
  // The baseline: an addition on its own costs one write.
  ASSERT_EQ(stored_->writes, 1);
  std::vector<QCoro::Task<>> additions;
  // These 39 additions are dispatched without awaiting one in between, so they gather and go out
  // in a single write, the second in total. With entry 1 there are 40, and the limit of 30 keeps
  // 40 down to 11.
  for (int i = 2; i <= 40; ++i) additions.push_back(service->dispatchAsync(receivedFile(i)));
  for (auto& addition : additions) test::runTask(std::move(addition));
  EXPECT_EQ(stored_->writes, 2);
  ASSERT_EQ(service->state().size(), kReceiveHistoryLength);
  EXPECT_EQ(service->state().front().id, QStringLiteral("file-40"));
  EXPECT_EQ(service->state().back().id, QStringLiteral("file-11"));
  EXPECT_EQ(stored_->receiveHistory.size(), 30);
}

// The program ends while an addition waits for its turn to be written (a file saved a moment
// after the last write): it is written all the same, and its caller is told it was.
TEST_F(ReceiveHistoryServiceTest, AnAdditionStillWaitingIsWrittenWhenTheServiceEnds) {
  // Declared outside the block so that the task outlives the service and can be awaited after its
  // end.
  QCoro::Task<> waiting;
  {
    ReceiveHistoryService service(std::make_shared<test::FakeListStore>(stored_), nullptr,
                                  std::chrono::minutes(1));
    add(service, receivedFile(1));
    waiting = service.dispatchAsync(receivedFile(2));
    // The first addition was written at once and the second is still waiting. Without this check
    // the test could pass with nothing left for the end of the service to write.
    ASSERT_EQ(stored_->receiveHistory.size(), 1);
  }
  EXPECT_NO_THROW(test::runTask(std::move(waiting)));
  ASSERT_EQ(stored_->receiveHistory.size(), 2);
  EXPECT_EQ(parseJson(stored_->receiveHistory[0].toStdString())["id"], "file-2");
  EXPECT_EQ(start()->state().size(), 2u);
}

// A value of another type, such as the string "true" or the number 1, reads as false and does not
// make the entry damaged: it is still loaded.
TEST_F(ReceiveHistoryServiceTest, OnlyAStoredTrueMakesAMessage) {
  struct Case {
    const char* extra;
    bool isMessage;
  };
  const Case cases[] = {
      {"", false},
      {R"(,"isMessage":null)", false},
      {R"(,"isMessage":"true")", false},
      {R"(,"isMessage":1)", false},
      {R"(,"isMessage":false)", false},
      {R"(,"isMessage":true)", true},
  };
  for (const Case& c : cases) {
    stored_->receiveHistory = {storedEntry(c.extra)};
    auto service = start();
    ASSERT_EQ(service->state().size(), 1u) << c.extra;
    EXPECT_EQ(service->state()[0].isMessage, c.isMessage) << c.extra;
    // A stored null path means no path, not an empty one.
    EXPECT_FALSE(service->state()[0].path.has_value());
  }
}

TEST_F(ReceiveHistoryServiceTest, DamagedStoredEntriesAreSkippedWithAWarning) {
  // The second entry is valid JSON but lacks required fields, and the third breaks off in the
  // middle of an array. Both are skipped and the first still loads.
  stored_->receiveHistory = {
      storedEntry(R"(,"isMessage":true)"),
      QStringLiteral(R"({"id":"x","fileName":"secret text"})"),
      QStringLiteral("[1,2"),
  };
  auto service = start();
  ASSERT_EQ(service->state().size(), 1u);
  EXPECT_EQ(service->state()[0].fileName, QStringLiteral("hi"));
  EXPECT_EQ(gHistoryPrinted.filter(QStringLiteral("Skipping stored history entry")).size(), 2);
  // A message's text is stored as its fileName, so a warning that quoted the entry would put
  // private text into the log.
  EXPECT_FALSE(gHistoryPrinted.join(u'\n').contains(QStringLiteral("secret text")));
}

TEST_F(ReceiveHistoryServiceTest, MessageSizeIsItsUtf8Length) {
  auto service = start();
  const QString text = QStringLiteral("äöü");
  add(*service, AddHistoryEntryAction{
                    .id = QStringLiteral("m"),
                    .fileName = text,
                    .fileType = FileType::text,
                    .isMessage = true,
                    .fileSize = text.toUtf8().size(),
                    .senderAlias = QStringLiteral("Phone"),
                    .timestamp = QDateTime::currentDateTimeUtc(),
                });
  // Three letters of two bytes each in UTF-8 make 6, where QString::size() would give 3.
  EXPECT_EQ(service->state()[0].fileSize, 6);
  EXPECT_TRUE(start()->state()[0].isMessage);
}

// A message's entry keeps an excerpt of it and its whole size; 30 messages of megabytes each
// keep the stored history small. Files keep their names; a sender's alias is cut like a
// device's.
TEST_F(ReceiveHistoryServiceTest, KeepsAnExcerptOfALongMessage) {
  auto service = start();
  // Four bytes in UTF-8, but a pair of two QChars in a QString, which is the unit the excerpt
  // length counts.
  const QString face = QString::fromUtf8("\xf0\x9f\x98\x80");
  // A text of just the permitted length is kept whole with no ellipsis. One character more brings
  // the cut and the ellipsis.
  const QString exact(kMessageExcerptLength, QLatin1Char('e'));
  // The cut falls between the two halves of a pair: it goes before the pair.
  const QString split = QString(kMessageExcerptLength - 1, QLatin1Char('s')) + face;
  const QString huge = QString(3'000'000, QLatin1Char('h'));
  struct Case {
    QString text;
    QString kept;
  };
  const Case cases[] = {
      {QStringLiteral("short"), QStringLiteral("short")},
      {exact, exact},
      {exact + QLatin1Char('!'), exact + QChar(0x2026)},
      {split, QString(kMessageExcerptLength - 1, QLatin1Char('s')) + QChar(0x2026)},
      {huge, huge.left(kMessageExcerptLength) + QChar(0x2026)},
  };
  for (const Case& c : cases) {
    add(*service, AddHistoryEntryAction{
                      .id = QStringLiteral("m"),
                      .fileName = c.text,
                      .fileType = FileType::text,
                      .isMessage = true,
                      .fileSize = c.text.toUtf8().size(),
                      .senderAlias = QString(1000, QLatin1Char('p')),
                      .timestamp = QDateTime::currentDateTimeUtc(),
                  });
    EXPECT_EQ(service->state()[0].fileName, c.kept);
    // The size is that of the whole message, 3,000,000 for the longest, although its text was cut.
    EXPECT_EQ(service->state()[0].fileSize, c.text.toUtf8().size());
    // The alias is cut to its limit without an ellipsis, unlike the message.
    EXPECT_EQ(service->state()[0].senderAlias, QString(kMaxPeerAliasLength, QLatin1Char('p')));
  }
  const QString longName = QString(500, QLatin1Char('n')) + QStringLiteral(".txt");
  AddHistoryEntryAction file = receivedFile(1);
  file.fileName = longName;
  add(*service, file);
  // All 504 characters stay, because this entry is not marked as a message.
  EXPECT_EQ(service->state()[0].fileName, longName);

  // Thirty additions fill the history, so the entries from the cases above have dropped out before
  // the size is measured.
  for (int i = 0; i < 30; ++i) {
    add(*service, AddHistoryEntryAction{
                      .id = QStringLiteral("m%1").arg(i),
                      .fileName = huge,
                      .fileType = FileType::text,
                      .isMessage = true,
                      .fileSize = 3'000'000,
                      .senderAlias = QStringLiteral("Phone"),
                      .timestamp = QDateTime::currentDateTimeUtc(),
                  });
  }
  qsizetype stored = 0;
  for (const QString& entry : stored_->receiveHistory) stored += entry.toUtf8().size();
  // 102,400 bytes over 30 entries allow about 3,400 bytes each. Storing the messages whole would
  // take 90 million.
  EXPECT_LT(stored, 100 * 1024);
}

// Sets the process's time zone for one test and puts the old one back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // Copied before TZ is changed, since the pointer from getenv may not stay valid after that. An
    // unset variable leaves old_ empty, so the destructor can tell it from one set to an empty
    // string.
    if (const char* old = std::getenv("TZ")) old_ = QByteArray(old);
    qputenv("TZ", zone);
    // Makes the C library take up the new TZ value.
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_)
      qputenv("TZ", *old_);
    else
      qunsetenv("TZ");
    tzset();
  }

 private:
  std::optional<QByteArray> old_;
};

TEST(ReceiveHistoryEntryTest, TimestampShowsTheShortDateAndTheHourAndMinute) {
  // Must live to the end of the test, as the times below are turned into local time when they are
  // formatted.
  const ScopedTimeZone zone("Europe/Berlin");
  ReceiveHistoryEntry entry;
  // 15:04 on 2 January 2025 in Berlin (UTC+1).
  entry.timestamp = QDateTime(QDate(2025, 1, 2), QTime(14, 4), Qt::UTC);
  // A fixed locale keeps the expected text independent of the machine's settings.
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  EXPECT_EQ(entry.timestampString(english), QStringLiteral("1/2/2025 3:04 PM"));
  // One hour ahead of UTC this is 00:59 on the 13th, so the date has to be taken after the
  // conversion, not before.
  entry.timestamp = QDateTime(QDate(2025, 11, 12), QTime(23, 59), Qt::UTC);
  EXPECT_EQ(entry.timestampString(english), QStringLiteral("11/13/2025 12:59 AM"));
}

}  // namespace
}  // namespace bryndle
