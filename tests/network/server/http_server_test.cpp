#include "provider/network/server/http_server.h"

#include <gtest/gtest.h>

#include <QSslCertificate>

#include <nlohmann/json.hpp>

#include "core/answer_channel.h"
#include "network/server/http_test_support.h"
#include "provider/network/server/http_error.h"
#include "provider/network/server/tls_configuration.h"

namespace bryndle {
namespace {

using nlohmann::ordered_json;

ordered_json parse(const QByteArray& body) { return ordered_json::parse(body.toStdString(), nullptr, false); }

enum class Transport { plain, tls, tlsWithClientCertificate };

// What the test routes saw, for assertions on the server side.
struct Observed {
  AnswerChannel<int> release;  // the held request answers with this status
  bool holdSawDisconnect = false;
  bool streamSawBodyError = false;
  qint64 streamedBytes = 0;
  qint64 largestChunk = 0;
};

SimpleServerRouteBuilder testRoutes(std::shared_ptr<Observed> observed) {
  SimpleServerRouteBuilder routes;
  routes.get(QStringLiteral("/json"), [](HttpRequest request) -> QCoro::Task<void> {
    request.respondJson(200, ordered_json{{"b", 1}, {"a", "x"}});
    co_return;
  });
  routes.get(QStringLiteral("/empty"), [](HttpRequest request) -> QCoro::Task<void> {
    request.respondJson(200);
    co_return;
  });
  routes.post(QStringLiteral("/echo"), [](HttpRequest request) -> QCoro::Task<void> {
    const QString body = co_await request.readAsString();
    request.respondJson(200, ordered_json{{"body", body.toStdString()},
                                          {"ip", request.ip().toStdString()},
                                          {"fingerprint", request.clientFingerprint() ? request.clientFingerprint()->toStdString() : ""}});
  });
  routes.get(QStringLiteral("/query"), [](HttpRequest request) -> QCoro::Task<void> {
    ordered_json pairs = ordered_json::array();
    for (const auto& [key, value] : request.query()) pairs.push_back({key.toStdString(), value.toStdString()});
    request.respondJson(200, ordered_json{{"pairs", pairs},
                                          {"token", request.queryParameter(QStringLiteral("token")).value_or(QStringLiteral("-")).toStdString()}});
    co_return;
  });
  routes.post(QStringLiteral("/refuse"), [](HttpRequest request) -> QCoro::Task<void> {
    request.respondJson(403, std::nullopt, QStringLiteral("Refused early"));
    co_return;
  });
  routes.post(QStringLiteral("/stream"), [observed](HttpRequest request) -> QCoro::Task<void> {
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
  routes.post(QStringLiteral("/hold"), [observed](HttpRequest request) -> QCoro::Task<void> {
    request.onDisconnected([observed] { observed->holdSawDisconnect = true; });
    const auto status = co_await observed->release.wait();
    request.respondJson(status.value_or(500));  // a no-op when the client is gone
  });
  routes.get(QStringLiteral("/refusal"), [](HttpRequest) -> QCoro::Task<void> {
    throw HttpError(418, QStringLiteral("Not a teapot"));
    co_return;
  });
  routes.get(QStringLiteral("/broken"), [](HttpRequest) -> QCoro::Task<void> {
    throw std::runtime_error("handler bug");
    co_return;
  });
  routes.get(QStringLiteral("/twice"), [](HttpRequest request) -> QCoro::Task<void> {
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

class HttpServerTest : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    observed_ = std::make_shared<Observed>();
    server_ = std::make_unique<HttpServer>(testRoutes(observed_), limits());
    std::optional<ServerTlsMaterial> tls;
    if (GetParam() != Transport::plain) tls = ServerTlsMaterial{test::serverIdentity().keyPem, test::serverIdentity().certificatePem};
    server_->listen(0, tls);
    ASSERT_TRUE(server_->isListening());
  }

  virtual HttpServerLimits limits() const { return {}; }

  std::unique_ptr<test::RawClient> client() {
    auto client = std::make_unique<test::RawClient>(server_->port(), GetParam() != Transport::plain,
                                                    GetParam() == Transport::tlsWithClientCertificate);
    EXPECT_TRUE(client->connected());
    return client;
  }

  bool waitNoConnections() {
    return test::processEventsUntil([this] { return server_->connectionCount() == 0; });
  }

  std::shared_ptr<Observed> observed_;
  std::unique_ptr<HttpServer> server_;
};

struct RouteCase {
  const char* method;
  const char* target;
  int status;
  const char* body;  // exact body text
  const char* contentType;
};

constexpr RouteCase kRouteCases[] = {
    {"GET", "/json", 200, R"({"b":1,"a":"x"})", "application/json; charset=utf-8"},
    {"GET", "/json?with=query&and=more", 200, R"({"b":1,"a":"x"})", "application/json; charset=utf-8"},
    {"GET", "/empty", 200, "{}", "application/json; charset=utf-8"},
    {"GET", "/refusal", 418, R"({"message":"Not a teapot"})", "application/json; charset=utf-8"},
    {"GET", "/broken", 500, R"({"message":"Internal server error"})", "application/json; charset=utf-8"},
    {"GET", "/twice", 200, "{}", "application/json; charset=utf-8"},
    {"GET", "/json/", 404, "Not found", "text/plain; charset=utf-8"},
    {"GET", "/JSON", 404, "Not found", "text/plain; charset=utf-8"},
    {"GET", "/%6Ason", 404, "Not found", "text/plain; charset=utf-8"},
    {"GET", "/nowhere", 404, "Not found", "text/plain; charset=utf-8"},
    {"POST", "/json", 404, "Not found", "text/plain; charset=utf-8"},
    {"GET", "/echo", 404, "Not found", "text/plain; charset=utf-8"},
    {"PUT", "/json", 404, "Not found", "text/plain; charset=utf-8"},
    {"OPTIONS", "/json", 404, "Not found", "text/plain; charset=utf-8"},
    {"DELETE", "/json", 404, "Not found", "text/plain; charset=utf-8"},
    {"get", "/json", 404, "Not found", "text/plain; charset=utf-8"},
    {"POST", "/echo", 200, nullptr, "application/json; charset=utf-8"},
};

TEST_P(HttpServerTest, AnswersEveryRouteOfTheTableOnOneConnection) {
  auto connection = client();
  for (const RouteCase& route : kRouteCases) {
    SCOPED_TRACE(std::string(route.method) + " " + route.target);
    const auto response = connection->request(route.method, route.target);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, route.status);
    if (route.body) {
      EXPECT_EQ(response->body, QByteArray(route.body));
    }
    EXPECT_EQ(response->header("content-type"), QByteArray(route.contentType));
  }
}

TEST_P(HttpServerTest, HeadRequestGetsTheNotFoundHeadWithoutItsBody) {
  auto connection = client();
  const auto response = connection->request("HEAD", "/json");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 404);
  EXPECT_TRUE(response->body.isEmpty());
  // The connection is still in step: the next answer is not preceded by a stray body.
  const auto next = connection->request("GET", "/empty");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, QByteArray("{}"));
}

TEST_P(HttpServerTest, GivesTheRemoteAddressAndTheClientCertificateFingerprint) {
  auto connection = client();
  const auto response = connection->request("POST", "/echo", "hello");
  ASSERT_TRUE(response);
  const auto json = parse(response->body);
  EXPECT_EQ(json["body"], "hello");
  EXPECT_EQ(json["ip"], "127.0.0.1");
  std::string expected;
  if (GetParam() == Transport::tlsWithClientCertificate) {
    expected = certificateFingerprint(QSslCertificate(test::clientIdentity().certificatePem)).toStdString();
    EXPECT_EQ(expected.size(), 64u);
    EXPECT_EQ(QString::fromStdString(expected), QString::fromStdString(expected).toUpper());
  }
  EXPECT_EQ(json["fingerprint"], expected);
}

TEST_P(HttpServerTest, DecodesTheQueryWithPlusAsBlank) {
  auto connection = client();
  const auto response = connection->request("GET", "/query?token=a+b%20c%2B&name=%C3%A9&flag&token=second&=x");
  ASSERT_TRUE(response);
  const auto json = parse(response->body);
  EXPECT_EQ(json["token"], "a b c+");
  EXPECT_EQ(json["pairs"][1], (ordered_json{"name", "\xC3\xA9"}));
  EXPECT_EQ(json["pairs"][2], (ordered_json{"flag", ""}));
}

TEST_P(HttpServerTest, InvalidUtf8InABodyIsReadWithReplacementCharacters) {
  auto connection = client();
  const auto response = connection->request("POST", "/echo", QByteArray("{\"a\":\"\xff\xfe\"}"));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(parse(response->body)["body"], "{\"a\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"}");
}

TEST_P(HttpServerTest, ServesPipelinedRequestsInOrder) {
  auto connection = client();
  connection->send("GET /json HTTP/1.1\r\nhost: x\r\n\r\n"
                   "POST /echo HTTP/1.1\r\nhost: x\r\ncontent-length: 3\r\n\r\nabc"
                   "GET /empty HTTP/1.1\r\nhost: x\r\n\r\n");
  const auto first = connection->response();
  const auto second = connection->response();
  const auto third = connection->response();
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->body, QByteArray(R"({"b":1,"a":"x"})"));
  EXPECT_EQ(parse(second->body)["body"], "abc");
  EXPECT_EQ(third->body, QByteArray("{}"));
}

TEST_P(HttpServerTest, ReadsAChunkedBody) {
  auto connection = client();
  connection->send("POST /echo HTTP/1.1\r\nhost: x\r\ntransfer-encoding: chunked\r\n\r\n"
                   "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n");
  const auto response = connection->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(parse(response->body)["body"], "abcdefg");
}

TEST_P(HttpServerTest, ClosesAfterAnHttp10RequestOrConnectionClose) {
  for (const QByteArray& request : {QByteArray("GET /empty HTTP/1.0\r\n\r\n"),
                                   QByteArray("GET /empty HTTP/1.1\r\nconnection: close\r\n\r\n")}) {
    auto connection = client();
    connection->send(request);
    const auto response = connection->response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->header("connection"), QByteArray("close"));
    EXPECT_TRUE(connection->waitClosed());
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, HttpServerTest,
                         ::testing::Values(Transport::plain, Transport::tls, Transport::tlsWithClientCertificate),
                         [](const auto& info) {
                           switch (info.param) {
                             case Transport::plain: return std::string("Plain");
                             case Transport::tls: return std::string("Tls");
                             default: return std::string("TlsWithClientCertificate");
                           }
                         });

}  // namespace
}  // namespace bryndle
