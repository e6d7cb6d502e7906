/*
 * Checks the server from the outside with exact bytes: routing, error bodies, body and query
 * decoding, keep-alive and closing, pipelining, and the headers of a streamed answer. The suite
 * runs once for each of three transports, so what a test expects must hold on plain TCP and on
 * TLS; only the client fingerprint differs. Each test gets a fresh server and Observed from the
 * fixture, sends through a RawClient and takes the answers off the connection in the order they
 * came. Some tests send a further request at the end, to see that the same connection still
 * answers.
 */
#include "provider/network/server/http_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSslCertificate>
#include <QTimer>

#include <optional>

#include "common/http/tls_configuration.h"
#include "network/server/http_server_fixture.h"

namespace bryndle {
namespace {

using namespace bryndle::test;
using nlohmann::ordered_json;

using HttpServerTest = HttpServerFixture;

// `count` requests for /json, one after the other in a single write.
QByteArray pipelinedJsonRequests(int count) {
  // None of these requests has a body, so the blank line ends each one and the next can follow at
  // once.
  QByteArray requests;
  for (int i = 0; i < count; ++i) requests += "GET /json HTTP/1.1\r\nhost: x\r\n\r\n";
  return requests;
}

// Reads the answers to pipelined requests until `expected` have come, one is not a success or
// the server closes; how many came then, or nothing when none of that happened in time.
std::optional<int> pipelinedAnswers(RawClient& connection, int expected) {
  int answers = 0;
  const bool ended = processEventsUntil(
      [&] {
        // The timeout of 0 leaves the waiting to the outer loop; this one only takes the whole
        // answers that are already buffered, which may be several per turn.
        while (auto response = connection.response(false, 0)) {
          ++answers;
          // The failed answer is counted too; coming early, it leaves the count below `expected`.
          if (response->status != 200) return true;
        }
        return answers == expected || connection.isClosed();
      },
      60000);
  // Keeps a timeout apart from a connection that closed after too few answers.
  if (!ended) return std::nullopt;
  return answers;
}

struct RouteCase {
  const char* method;
  const char* target;
  int status;
  // A null pointer means that the body is not compared, as for /echo, whose answer depends on the
  // client's certificate.
  const char* body;  // exact body text
  const char* contentType;
};

// Methods and paths match byte for byte: other letter case, a trailing slash or %6A in place of j
// makes a different path. A known path with another method gives 404, not 405. Only the query is
// left out of the match, so /json?with=query&and=more still reaches /json.
constexpr RouteCase kRouteCases[] = {
    {"GET", "/json", 200, R"({"b":1,"a":"x"})", "application/json; charset=utf-8"},
    {"GET", "/json?with=query&and=more", 200, R"({"b":1,"a":"x"})",
     "application/json; charset=utf-8"},
    {"GET", "/empty", 200, "{}", "application/json; charset=utf-8"},
    {"GET", "/refusal", 418, R"({"message":"Not a teapot"})", "application/json; charset=utf-8"},
    {"GET", "/broken", 500, R"({"message":"Internal server error"})",
     "application/json; charset=utf-8"},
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
  // One connection for the whole table, so the 404, 418 and 500 answers must leave it open for the
  // next row.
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
  // Only GET is registered for /json, so HEAD is not routed to it. The client knows that the
  // answer to HEAD has no body and does not wait for the bytes that content-length announces.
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
  // Stays empty on plain TCP and on TLS without a client certificate, where /echo sends an empty
  // string.
  std::string expected;
  if (GetParam() == Transport::tlsWithClientCertificate) {
    expected = certificateFingerprint(QSslCertificate(test::clientTestIdentity().certificatePem))
                   .toStdString();
    EXPECT_EQ(expected.size(), 64u);
    EXPECT_EQ(QString::fromStdString(expected), QString::fromStdString(expected).toUpper());
  }
  EXPECT_EQ(json["fingerprint"], expected);
}

TEST_P(HttpServerTest, DecodesTheQueryWithPlusAsBlank) {
  auto connection = client();
  const auto response =
      connection->request("GET", "/query?token=a+b%20c%2B&name=%C3%A9&flag&token=second&=x");
  ASSERT_TRUE(response);
  const auto json = parse(response->body);
  EXPECT_EQ(json["token"], "a b c+");
  EXPECT_EQ(json["pairs"][1], (ordered_json{"name", "\xC3\xA9"}));
  EXPECT_EQ(json["pairs"][2], (ordered_json{"flag", ""}));
}

TEST_P(HttpServerTest, InvalidUtf8InABodyIsReadWithReplacementCharacters) {
  auto connection = client();
  // Neither 0xFF nor 0xFE can occur in UTF-8. Each becomes one U+FFFD, which is the three bytes EF
  // BF BD, so two bytes come back as six.
  const auto response = connection->request("POST", "/echo", QByteArray("{\"a\":\"\xff\xfe\"}"));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(parse(response->body)["body"], "{\"a\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"}");
}

TEST_P(HttpServerTest, ServesPipelinedRequestsInOrder) {
  auto connection = client();
  // The content-length of 3 tells the server where the body ends: after abc, the next byte already
  // belongs to GET /empty.
  connection->send(
      "GET /json HTTP/1.1\r\nhost: x\r\n\r\n"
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
  // Chunks of 3 and 4 bytes, then the chunk of size 0 that ends the body; the handler sees the
  // joined text without the sizes.
  connection->send(
      "POST /echo HTTP/1.1\r\nhost: x\r\ntransfer-encoding: chunked\r\n\r\n"
      "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n");
  const auto response = connection->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(parse(response->body)["body"], "abcdefg");
}

TEST_P(HttpServerTest, ClosesAfterAnHttp10RequestOrConnectionClose) {
  for (const QByteArray& request :
       {QByteArray("GET /empty HTTP/1.0\r\n\r\n"),
        QByteArray("GET /empty HTTP/1.1\r\nconnection: close\r\n\r\n")}) {
    // A new client each time, since the server closes the connection after either request.
    auto connection = client();
    connection->send(request);
    const auto response = connection->response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->header("connection"), QByteArray("close"));
    EXPECT_TRUE(connection->waitClosed());
  }
}

TEST_P(HttpServerTest, ClientThatReadsLateStillGetsEveryPipelinedAnswer) {
  auto connection = client();
  // Far more answers than the socket buffers on both sides hold while the client does not read.
  constexpr int kRequests = 40000;
  // Qt's read buffer has no limit by default and would take in all the answers; with one, the
  // unread bytes back up into the system's buffers and from there to the server.
  connection->socket().setReadBufferSize(64 * 1024);
  const QByteArray requests = pipelinedJsonRequests(kRequests);
  connection->socket().blockSignals(true);  // not reading: the buffers fill up
  connection->send(requests);
  connection->socket().flush();
  bool paused = true;
  QTimer::singleShot(500, [&] { paused = false; });
  ASSERT_TRUE(processEventsUntil([&] {
    // Pushes on the requests that the system's buffer had no room for at the first flush; all of
    // them together are 1,240,000 bytes.
    if (connection->socket().bytesToWrite() > 0) connection->socket().flush();
    return !paused;
  }));
  connection->socket().blockSignals(false);
  // The readyRead signals lost while blocked are not sent again, so what has arrived must be
  // fetched by hand.
  connection->readNow();
  const std::optional<int> answers = pipelinedAnswers(*connection, kRequests);
  ASSERT_TRUE(answers);
  EXPECT_EQ(*answers, kRequests);
}

// Requests that arrive together are answered a few per turn of the event loop, so a burst of
// them holds up neither the other connections nor anything else the program has to do.
TEST_P(HttpServerTest, PipelinedRequestsLeaveTheEventLoopATurnBetweenThem) {
  auto connection = client();
  constexpr int kRequests = 3000;
  const QByteArray requests = pipelinedJsonRequests(kRequests);
  std::optional<int> answeredBeforeTheCall;
  observed_->afterJsonAnswer = [&] {
    // Only the first answer queues the call. When the call runs, it notes how many answers the
    // server gave before the event loop got round to it; that must be fewer than 300 of the 3000.
    if (observed_->jsonAnswers != 1) return;
    // Queued behind the parsing of the next request.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { answeredBeforeTheCall = observed_->jsonAnswers; },
        Qt::QueuedConnection);
  };
  connection->send(requests);
  ASSERT_TRUE(processEventsUntil([&] { return answeredBeforeTheCall.has_value(); }));
  // A few requests per turn (over TLS, per record that a turn decrypts), not the whole burst.
  EXPECT_LT(*answeredBeforeTheCall, kRequests / 10);
  // Giving up the turn must not lose requests: the rest of the burst is still answered.
  const std::optional<int> answers = pipelinedAnswers(*connection, kRequests);
  ASSERT_TRUE(answers);
  EXPECT_EQ(*answers, kRequests);
}

TEST_P(HttpServerTest, StreamsAnAnswerAndDropsHeadersThatWouldSplitIt) {
  auto connection = client();
  auto response = connection->request("GET", "/download?name=plain.txt");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body.size(), 300 * 1024);
  EXPECT_EQ(response->header("x-name"), QByteArray("plain.txt"));

  // The name decodes to two lines, a and x-injected: 1. Written out as it is, it would end the
  // x-name header and begin another. The server drops the whole header instead of cutting it
  // short, and the rest of the answer goes out as usual.
  response = connection->request("GET", "/download?name=a%0D%0Ax-injected:%201");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body.size(), 300 * 1024);
  EXPECT_FALSE(response->header("x-name"));
  EXPECT_FALSE(response->header("x-injected"));
  // The connection is still in step.
  response = connection->request("GET", "/empty");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, QByteArray("{}"));
}

INSTANTIATE_TEST_SUITE_P(Transports, HttpServerTest,
                         ::testing::Values(Transport::plain, Transport::tls,
                                           Transport::tlsWithClientCertificate),
                         transportName);

}  // namespace
}  // namespace bryndle
