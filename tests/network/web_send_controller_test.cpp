/*
 * Serves the routes of SendController from a real HttpServer, once without and once with an offer,
 * and compares status, content type and body with tables and with the pages in Qt's resources. The
 * fixture's start() has to run before a request, since it fills the route builder, moves it into
 * the server, listens and then creates the client. The remaining tests check how a User-Agent text
 * becomes a short device name, first directly and then through the header of a request.
 */
#include "provider/network/web_send_controller.h"

#include <gtest/gtest.h>

#include <QFile>

#include "network/server/http_test_support.h"
#include "provider/network/server/http_server.h"
#include "provider/network/server/user_agent_analyzer.h"

namespace bryndle {
namespace {

using nlohmann::ordered_json;

// Looks the path up in Qt's resource system, not on disk. A file that cannot be opened gives an
// empty array and no error.
QByteArray asset(const char* path) {
  QFile file(QStringLiteral(":/") + QLatin1String(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class WebSendRoutesTest : public ::testing::Test {
 protected:
  void start(bool offerExists) {
    SimpleServerRouteBuilder routes;
    // The controller is a temporary that is gone before the first request, so the installed
    // handlers must work without it. The flag is captured by value because the callback outlives
    // this call.
    SendController([offerExists] {
      return offerExists;
    }).installRoutes(QStringLiteral("Desk"), QStringLiteral("FP"), routes);
    server_ = std::make_unique<HttpServer>(std::move(routes));
    // Port 0 lets the system choose, so port() gives the client its number only after this call.
    server_->listen(0);
    client_ = std::make_unique<test::RawClient>(server_->port());
  }

  // Declared before the client and so destroyed after it: the client goes while its server still
  // exists.
  std::unique_ptr<HttpServer> server_;
  std::unique_ptr<test::RawClient> client_;
};

struct WebCase {
  const char* method;
  const char* target;
  int status;
  const char* message;  // nullptr: the error page
};

// The rows show the order of the checks. A download without sessionId is a 400 before any session
// is looked up, while an empty sessionId counts as given and gets the 403 of an unknown one. POST
// on "/" is a 404 although GET knows that path.
constexpr WebCase kWithoutOffer[] = {
    {"GET", "/", 403, nullptr},
    {"GET", "/main.js", 403, nullptr},
    {"GET", "/i18n.json", 403, "Web send not initialized."},
    {"POST", "/api/skiffra/v2/prepare-download", 403, "Web send not initialized."},
    {"POST", "/api/skiffra/v2/prepare-download?sessionId=1.2.3.4&pin=1", 403,
     "Web send not initialized."},
    {"GET", "/api/skiffra/v2/download", 400, "Missing sessionId."},
    {"GET", "/api/skiffra/v2/download?fileId=x", 400, "Missing sessionId."},
    {"GET", "/api/skiffra/v2/download?sessionId=127.0.0.1", 403, "Invalid sessionId."},
    {"GET", "/api/skiffra/v2/download?sessionId=&fileId=a", 403, "Invalid sessionId."},
    {"POST", "/", 404, "Not found"},
    {"GET", "/index.html", 404, "Not found"},
};

TEST_F(WebSendRoutesTest, WithoutAnOfferEveryRouteRefuses) {
  start(false);
  const QByteArray errorPage = asset("assets/web/error-403.html");
  // An empty expectation would also match an empty answer, so the page must have been found first.
  ASSERT_FALSE(errorPage.isEmpty());
  for (const WebCase& route : kWithoutOffer) {
    SCOPED_TRACE(std::string(route.method) + " " + route.target);
    const auto response = client_->request(route.method, route.target);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, route.status);
    if (!route.message) {
      EXPECT_EQ(response->header("content-type"), QByteArray("text/html; charset=utf-8"));
      EXPECT_EQ(response->body, errorPage);
    } else if (route.status == 404) {
      // A 404 carries its text as the bare body; the other refusals with a message wrap it in a
      // JSON object.
      EXPECT_EQ(response->body, QByteArray(route.message));
    } else {
      EXPECT_EQ(response->header("content-type"), QByteArray("application/json; charset=utf-8"));
      EXPECT_EQ(ordered_json::parse(response->body.toStdString())["message"], route.message);
    }
  }
}

TEST_F(WebSendRoutesTest, WithAnOfferThePageItsScriptAndTextsAreServed) {
  start(true);
  auto response = client_->request("GET", "/");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, asset("assets/web/index.html"));

  response = client_->request("GET", "/main.js");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->header("content-type"), QByteArray("text/javascript; charset=utf-8"));
  EXPECT_EQ(response->body, asset("assets/web/main.js"));

  response = client_->request("GET", "/i18n.json");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  const auto texts = ordered_json::parse(response->body.toStdString());
  // Both sides are ordered_json, so the keys must also arrive in this order.
  EXPECT_EQ(texts, (ordered_json{{"waiting", "Waiting for response\u2026"},
                                 {"enterPin", "Enter PIN"},
                                 {"invalidPin", "Invalid PIN"},
                                 {"tooManyAttempts", "Too many attempts"},
                                 {"rejected", "Rejected"},
                                 {"files", "Files"},
                                 {"fileName", "File name"},
                                 {"size", "Size"}}));
}

struct AgentCase {
  const char* userAgent;  // nullptr: no header
  const char* deviceInfo;
};

// Many agents name several browsers and systems, and the earlier rule wins. The Edge text holds
// "Chrome/" and "Safari/" and gives Chrome, Android comes before the "Linux" in the same text, and
// an iPhone is iOS in spite of "Mac OS X". With only one half known, that half stands alone
// without brackets, as for the iPad row; with neither the result is "Unknown".
constexpr AgentCase kAgents[] = {
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:120.0) Gecko/20100101 Firefox/120.0",
     "Firefox (Windows)"},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/120.0 Safari/537.36 "
     "Edg/120.0",
     "Chrome (Windows)"},
    {"Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile "
     "Safari/537.36",
     "Chrome (Android)"},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_1) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "Version/17.1 Safari/605.1.15",
     "Safari (macOS)"},
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 Version/17.1 "
     "Mobile/15E148 Safari/604.1",
     "Safari (iOS)"},
    {"Mozilla/5.0 (iPad; CPU OS 17_1 like Mac OS X)", "iOS"},
    {"Mozilla/5.0 (X11; Linux x86_64) Gecko/20100101 Firefox/121.0", "Firefox (Linux)"},
    {"Opera/9.80 (X11; Linux x86_64) Presto/2.12.388 Version/12.16", "Opera (Linux)"},
    {"Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; Trident/6.0)",
     "Internet Explorer (Windows)"},
    {"insomnia/2023.5.8", "Insomnia"},
    {"curl/7.88.1", "Unknown"},
    {"", "Unknown"},
    {nullptr, "Unknown"},
};

TEST(UserAgentAnalyzer, NamesBrowserAndSystemByFirstMatch) {
  for (const AgentCase& agent : kAgents) {
    SCOPED_TRACE(agent.userAgent ? agent.userAgent : "(none)");
    // Keeps a missing header (no value) apart from an empty one; both must end as "Unknown".
    const auto userAgent = agent.userAgent
                               ? std::optional<QString>(QString::fromLatin1(agent.userAgent))
                               : std::nullopt;
    EXPECT_EQ(UserAgentAnalyzer::deviceInfo(userAgent), QString::fromLatin1(agent.deviceInfo));
  }
}

TEST(UserAgentAnalyzer, ReadsTheFirstUserAgentHeaderOfARequest) {
  SimpleServerRouteBuilder routes;
  routes.get(QStringLiteral("/who"), [](IncomingRequest request) -> QCoro::Task<void> {
    request.respondJson(200, ordered_json{{"deviceInfo", deviceInfo(request).toStdString()}});
    co_return;
  });
  HttpServer server(std::move(routes));
  server.listen(0);
  test::RawClient client(server.port());
  // Two fields whose names differ in case. The second alone would give "Unknown", so the expected
  // name proves that the first was read. It contains "X11" but not "Linux", which shows that the
  // former is enough to name the system.
  const auto response = client.request(
      "GET", "/who", {}, "User-Agent: Mozilla/5.0 (X11) Firefox/1\r\nuser-agent: curl/8\r\n");
  ASSERT_TRUE(response);
  EXPECT_EQ(ordered_json::parse(response->body.toStdString())["deviceInfo"], "Firefox (Linux)");
}

}  // namespace
}  // namespace bryndle
