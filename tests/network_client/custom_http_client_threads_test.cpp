/*
 * Tests that an HTTP client works on the thread that made it and refuses another, and when the
 * providers rebuild their clients. The thread tests post work to a QThread through a QObject moved
 * there, pump the test's own events until an atomic flag is set, and stop the thread before
 * checking. The provider tests change one setting at a time and read from update's result whether
 * it led to a rebuild.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <QThread>

#include <atomic>
#include <mutex>

#include "common/http/http_client_collection.h"
#include "custom_http_client_fixture.h"

namespace bryndle {
namespace {

using namespace custom_client_test;

// What a request run inside a worker thread reports back to the test.
struct WorkerReport {
  std::atomic<bool> done{false};
  std::mutex mutex;
  QString body;
  QString error;
  const QThread* thread = nullptr;  // where the client was made and used
};

// The parameters are taken by value so the coroutine frame owns them: the lambda that starts it
// returns at the first suspension, long before the answer is in.
QCoro::Task<void> fetchInWorker(QUrl url, QString fingerprint,
                                std::shared_ptr<WorkerReport> report) {
  const auto client = CustomHttpClientImpl::create(5s, deviceContext());
  {
    std::lock_guard lock(report->mutex);
    report->thread = QThread::currentThread();
  }
  try {
    const QString body = co_await client->get(url, {}, fingerprint);
    std::lock_guard lock(report->mutex);
    report->body = body;
  } catch (const std::exception& error) {
    std::lock_guard lock(report->mutex);
    report->error = QString::fromUtf8(error.what());
  }
  // Set last, after both outcomes are stored, so a reader that sees true finds the report
  // complete.
  report->done = true;
}

TEST_F(CustomHttpClientTest, WorksInAWorkerThreadOnThatThread) {
  server.setHandler([](const ReceivedRequest&) { return TestResponse{.body = "from peer"}; });
  QThread thread;
  thread.start();
  QObject anchor;
  anchor.moveToThread(&thread);
  auto report = std::make_shared<WorkerReport>();
  const QUrl url = server.url(QStringLiteral("/api/skiffra/v1/info"));
  const QString fingerprint = serverIdentity().fingerprint;
  QMetaObject::invokeMethod(
      &anchor, [url, fingerprint, report] { fetchInWorker(url, fingerprint, report); });
  const bool finished = test::processEventsUntil([&] { return report->done.load(); }, 15000);
  // The thread is stopped before any ASSERT can leave the test, since destroying a QThread that
  // still runs aborts the program.
  thread.quit();
  thread.wait(5000);
  ASSERT_TRUE(finished);
  std::lock_guard lock(report->mutex);
  EXPECT_EQ(report->error, QString());
  EXPECT_EQ(report->body, QStringLiteral("from peer"));
  EXPECT_EQ(report->thread, &thread);
}

TEST_F(CustomHttpClientTest, AClientRefusesToRunOnAnotherThread) {
  const HttpClient mainClient = createHttpClient(1s, deviceContext());
  QThread thread;
  thread.start();
  QObject anchor;
  anchor.moveToThread(&thread);
  std::atomic<bool> refused{false};
  std::atomic<bool> done{false};
  QMetaObject::invokeMethod(&anchor, [&] {
    ClientRequest request;
    request.url = server.url(QStringLiteral("/x"));
    auto task = mainClient.send(request);
    // The thread check comes before the first suspension, so the task has ended already.
    auto check = [](QCoro::Task<ClientResponse> task, std::atomic<bool>* refused,
                    std::atomic<bool>* done) -> QCoro::Task<void> {
      try {
        co_await std::move(task);
      } catch (const std::logic_error&) {
        *refused = true;
      } catch (...) {
      }
      *done = true;
    };
    // The task and flags go in as parameters, not captures: a coroutine lambda's captures live in
    // the closure, which ends with this call, while parameters live in the coroutine frame.
    check(std::move(task), &refused, &done);
  });
  test::processEventsUntil([&] { return done.load(); }, 5000);
  thread.quit();
  thread.wait(5000);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST(HttpClientProviders, RebuildOnlyWhenTimeoutOrIdentityChange) {
  int logged = 0;
  HttpClientProvider provider(500ms, deviceContext(), [&](const QString&) { ++logged; });
  EXPECT_EQ(provider.clients().discovery.timeout(), 500ms);
  EXPECT_EQ(provider.clients().longLiving.timeout(), kLongLivingTimeout);
  EXPECT_FALSE(provider.update(500ms, deviceContext()));
  EXPECT_TRUE(provider.update(800ms, deviceContext()));
  EXPECT_EQ(provider.clients().discovery.timeout(), 800ms);
  // The timeout stays at 800ms here, so the other identity alone causes the rebuild.
  EXPECT_TRUE(provider.update(800ms, contextOf(strangerIdentity())));
}

// A global counter, because the factory is handed over as a plain function pointer and cannot
// capture one. The test using it resets it first.
int gFactoryCalls = 0;
std::shared_ptr<CustomHttpClient> countingFactory(std::chrono::milliseconds timeout,
                                                  const StoredSecurityContext& securityContext) {
  ++gFactoryCalls;
  return CustomHttpClientImpl::create(timeout, securityContext);
}

TEST(HttpClientProviders, WorkerPairFollowsFactoryTimeoutAndIdentity) {
  gFactoryCalls = 0;
  WorkerHttpClientProvider provider(&countingFactory, 500ms, deviceContext());
  EXPECT_EQ(gFactoryCalls, 2);
  EXPECT_FALSE(provider.update(&countingFactory, 500ms, deviceContext()));
  EXPECT_EQ(gFactoryCalls, 2);
  const auto before = provider.clients().discovery;
  EXPECT_TRUE(provider.update(&countingFactory, 250ms, deviceContext()));
  // One build calls the factory twice, so the first makes 2 calls, the unchanged update adds none
  // and the new timeout brings the total to 4.
  EXPECT_EQ(gFactoryCalls, 4);
  EXPECT_NE(provider.clients().discovery, before);
  EXPECT_TRUE(provider.update(&CustomHttpClientImpl::create, 250ms, deviceContext()));
}

TEST(HttpClientProviders, WorkerPairFollowsTheSyncState) {
  SyncState state;
  state.httpClientFactory = &CustomHttpClientImpl::create;
  state.securityContext = deviceContext();
  state.discoveryTimeout = 500;
  WorkerHttpClientProvider provider(state);
  // A field the clients do not depend on may change without a rebuild.
  state.alias = QStringLiteral("renamed");
  EXPECT_FALSE(provider.update(state));
  state.discoveryTimeout = 700;
  EXPECT_TRUE(provider.update(state));
}

}  // namespace
}  // namespace bryndle
