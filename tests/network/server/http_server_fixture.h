/*
 * Starts a real HttpServer with a small table of test routes and opens raw clients to it over the
 * transport that the test parameter names. A request goes from the client through the server to a
 * coroutine handler, and what happened shows in the response and in one Observed that handlers and
 * test share. Handlers write counts and flags there, and the test lets waiting handlers go on by
 * resolving its release channel. Tests wait by running the event loop until such a flag or count
 * changes.
 */
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

#include "core/answer_channel.h"
#include "network/server/http_test_support.h"
#include "provider/network/server/http_error.h"
#include "provider/network/server/http_server.h"

namespace bryndle::test {

using nlohmann::ordered_json;

// With exceptions off, text that is not JSON gives a discarded value instead of a throw;
// is_discarded() tells. Keys keep the order in which they were sent.
inline ordered_json parse(const QByteArray& body) {
  return ordered_json::parse(body.toStdString(), nullptr, false);
}

enum class Transport { plain, tls, tlsWithClientCertificate };

// What the test routes saw, for assertions on the server side.
struct Observed {
  // Both /hold and /pause wait on it; /pause ignores the status.
  AnswerChannel<int> release;  // the held request answers with this status
  bool holdStarted = false;
  int holds = 0;  // held requests begun
  bool holdSawDisconnect = false;
  bool pauseStarted = false;
  bool streamSawBodyError = false;
  // No handler sets this back to 0, so a second /stream in one test answers with the sum: two
  // bodies of 3000 bytes, one after the other, give 3000 and then 6000.
  qint64 streamedBytes = 0;
  qint64 largestChunk = 0;
  int jsonAnswers = 0;
  std::function<void()> afterJsonAnswer;  // runs after each answer of /json
};

// A coroutine lambda keeps its captures in the lambda object, not in the coroutine's frame, so
// that object must outlive a handler suspended at co_await.
inline SimpleServerRouteBuilder testRoutes(std::shared_ptr<Observed> observed) {
  SimpleServerRouteBuilder routes;
  routes.get(QStringLiteral("/json"), [observed](IncomingRequest request) -> QCoro::Task<void> {
    request.respondJson(200, ordered_json{{"b", 1}, {"a", "x"}});
    ++observed->jsonAnswers;
    if (observed->afterJsonAnswer) observed->afterJsonAnswer();
    co_return;
  });
  routes.get(QStringLiteral("/empty"), [](IncomingRequest request) -> QCoro::Task<void> {
    request.respondJson(200);
    co_return;
  });
  routes.post(QStringLiteral("/echo"), [](IncomingRequest request) -> QCoro::Task<void> {
    const QString body = co_await request.readAsString();
    request.respondJson(
        200, ordered_json{
                 {"body", body.toStdString()},
                 {"ip", request.ip().toStdString()},
                 {"fingerprint",
                  request.clientFingerprint() ? request.clientFingerprint()->toStdString() : ""}});
  });
  routes.get(QStringLiteral("/query"), [](IncomingRequest request) -> QCoro::Task<void> {
    // An array of pairs keeps the order and repeated keys, which an object would lose.
    ordered_json pairs = ordered_json::array();
    for (const auto& [key, value] : request.query())
      pairs.push_back({key.toStdString(), value.toStdString()});
    request.respondJson(200, ordered_json{{"pairs", pairs},
                                          {"token", request.queryParameter(QStringLiteral("token"))
                                                        .value_or(QStringLiteral("-"))
                                                        .toStdString()}});
    co_return;
  });
  routes.post(QStringLiteral("/refuse"), [](IncomingRequest request) -> QCoro::Task<void> {
    request.respondJson(403, std::nullopt, QStringLiteral("Refused early"));
    co_return;
  });
  routes.post(QStringLiteral("/stream"), [observed](IncomingRequest request) -> QCoro::Task<void> {
    try {
      while (auto chunk = co_await request.readChunk()) {
        observed->streamedBytes += chunk->size();
        observed->largestChunk = std::max<qint64>(observed->largestChunk, chunk->size());
      }
    } catch (const HttpBodyError&) {
      observed->streamSawBodyError = true;
      throw;
    }
    request.respondJson(200, ordered_json{{"size", observed->streamedBytes}});
  });
  routes.post(QStringLiteral("/hold"), [observed](IncomingRequest request) -> QCoro::Task<void> {
    observed->holdStarted = true;
    ++observed->holds;
    // Set before the wait, so that a client leaving during the hold is noted.
    request.onDisconnected([observed] { observed->holdSawDisconnect = true; });
    const auto status = co_await observed->release.wait();
    request.respondJson(status.value_or(500));  // a no-op when the client is gone
  });
  // Reads the body's first chunk, then waits for the release before it reads the rest: the
  // handler at work while the peer's bytes wait.
  routes.post(QStringLiteral("/pause"), [observed](IncomingRequest request) -> QCoro::Task<void> {
    qint64 size = 0;
    if (auto first = co_await request.readChunk()) size += first->size();
    observed->pauseStarted = true;
    co_await observed->release.wait();
    while (auto chunk = co_await request.readChunk()) size += chunk->size();
    request.respondJson(200, ordered_json{{"size", size}});
  });
  routes.get(QStringLiteral("/refusal"), [](IncomingRequest) -> QCoro::Task<void> {
    throw HttpError(418, QStringLiteral("Not a teapot"));
    // Never reached, but it makes the lambda a coroutine: without it the throw would leave the
    // call itself instead of being kept in the task.
    co_return;
  });
  routes.get(QStringLiteral("/broken"), [](IncomingRequest) -> QCoro::Task<void> {
    throw std::runtime_error("handler bug");
    co_return;
  });
  routes.get(QStringLiteral("/download"), [](IncomingRequest request) -> QCoro::Task<void> {
    const QByteArray name =
        request.queryParameter(QStringLiteral("name")).value_or(QString()).toUtf8();
    const QByteArray body(300 * 1024, 'd');
    request.beginResponse(200, {{"content-type", "application/octet-stream"},
                                {"x-name", name},
                                {"content-length", QByteArray::number(body.size())}});
    for (qsizetype at = 0; at < body.size(); at += 64 * 1024) {
      // The 300 KiB go out as four pieces of 64 KiB and one of 44, since mid() stops at the end. A
      // failed write ends the handler without endResponse().
      if (!co_await request.writeBody(body.mid(at, 64 * 1024))) co_return;
    }
    request.endResponse();
  });
  routes.get(QStringLiteral("/twice"), [](IncomingRequest request) -> QCoro::Task<void> {
    request.respondJson(200);
    try {
      request.respondJson(200);
    } catch (const HeaderAlreadySentError& error) {
      EXPECT_STREQ(error.what(), "Header already sent");
    }
    co_return;
  });
  return routes;
}

class HttpServerFixture : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    observed_ = std::make_shared<Observed>();
    // observed_ must exist before the routes copy it, and limits() is called here, not in a
    // constructor, so that a subclass's override counts.
    server_ = std::make_unique<HttpServer>(testRoutes(observed_), limits());
    std::optional<ServerTlsMaterial> tls;
    if (GetParam() != Transport::plain)
      tls = ServerTlsMaterial{serverTestIdentity().keyPem, serverTestIdentity().certificatePem};
    // Port 0 lets the system pick a free port, which client() then asks for.
    server_->listen(0, tls);
    ASSERT_TRUE(server_->isListening());
  }

  virtual HttpServerLimits limits() const { return {}; }

  std::unique_ptr<RawClient> client() {
    auto client = std::make_unique<RawClient>(server_->port(), GetParam() != Transport::plain,
                                              GetParam() == Transport::tlsWithClientCertificate);
    EXPECT_TRUE(client->connected());
    return client;
  }

  bool waitNoConnections() {
    return processEventsUntil([this] { return server_->connectionCount() == 0; });
  }

  std::shared_ptr<Observed> observed_;
  // Declared last, so destroyed first, while observed_ is still there.
  std::unique_ptr<HttpServer> server_;
};

// Google Test allows only letters, digits and underscores in this suffix of a test's name.
inline std::string transportName(const ::testing::TestParamInfo<Transport>& info) {
  switch (info.param) {
    case Transport::plain:
      return "Plain";
    case Transport::tls:
      return "Tls";
    default:
      return "TlsWithClientCertificate";
  }
}

}  // namespace bryndle::test
