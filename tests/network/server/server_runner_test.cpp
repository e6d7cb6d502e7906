/*
 * Starts real servers through ServerRunner and checks the returned state, the log lines and the
 * answers a client gets. The fixture sends log output to a global list and gives the runner
 * callbacks for the alias, the TLS material and the routes; the last of these records what the
 * runner settled on and adds a route that echoes the alias. Most tests ask for port 0, which lets
 * the system pick a free one, so the real port is read from the listening socket.
 */
#include "provider/network/server/server_runner.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include "common/util/logger.h"
#include "network/server/http_test_support.h"

namespace bryndle {
namespace {

// The sink is a plain function without state of its own, so the lines gather in a global. SetUp
// empties it, or lines of an earlier test would be counted.
QStringList gLines;
void capture(const QString& text) { gLines << text; }

class ServerRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLines.clear();
    setLogSink(&capture);
    initLogger(LogLevel::Info);
  }
  void TearDown() override { setLogSink(nullptr); }

  // The route callback captures `this`, so the runner must not outlive the fixture; the tests keep
  // it as a local variable.
  ServerRunner runner() {
    return ServerRunner({
        .generateAlias = [] { return QStringLiteral("Generated Alias"); },
        .tlsMaterial =
            [] {
              return ServerTlsMaterial{test::serverTestIdentity().keyPem,
                                       test::serverTestIdentity().certificatePem};
            },
        .installRoutes =
            [this](SimpleServerRouteBuilder& routes, const QString& alias, int port, bool https) {
              installed = {alias, port, https};
              // The alias is copied into the handler, because the reference passed to this
              // callback may be gone when a request arrives.
              routes.get(QStringLiteral("/alias"),
                         [alias](IncomingRequest request) -> QCoro::Task<void> {
                           request.respondJson(
                               200, nlohmann::ordered_json{{"alias", alias.toStdString()}});
                           co_return;
                         });
            },
        .limits = {},
    });
  }

  // Log messages of the "Server" logger, in order.
  static QStringList serverMessages() {
    QStringList messages;
    for (const QString& line : gLines) {
      const qsizetype at = line.indexOf(QStringLiteral("[Server] "));
      // The mark "[Server] " has 9 characters, so the time or level before it and the mark itself
      // are dropped. Lines without it come from other loggers and are skipped.
      if (at >= 0) messages << line.mid(at + 9);
    }
    return messages;
  }

  struct Installed {
    QString alias;
    // Stays -1 until the routes are installed, a value no normalised port can have.
    int port = -1;
    bool https = false;
  } installed;
};

TEST_F(ServerRunnerTest, StartsStopsAndRestartsWithItsLogLines) {
  auto server = runner();
  const auto started = server.start(QStringLiteral("  Desk  "), false, 0);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->alias, QStringLiteral("Desk"));
  EXPECT_EQ(installed.alias, QStringLiteral("Desk"));
  ASSERT_TRUE(started->httpServer.server()->isListening());
  const quint16 port = started->httpServer.server()->port();

  // The client connects before the stop and stays open after its answer, so waitClosed shows that
  // stopping also ends existing connections.
  test::RawClient client(port);
  const auto response = client.request("GET", "/alias");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, QByteArray(R"({"alias":"Desk"})"));

  server.stop();
  EXPECT_FALSE(server.running());
  EXPECT_TRUE(client.waitClosed());
  // Stopping a stopped server does no harm but still logs its two lines, hence two pairs at the
  // end of the expected list.
  server.stop();
  EXPECT_EQ(serverMessages(),
            (QStringList{QStringLiteral("Starting server..."),
                         QStringLiteral("Server started. (Port: 0, HTTP only)"),
                         QStringLiteral("Stopping server..."), QStringLiteral("Server stopped."),
                         QStringLiteral("Stopping server..."), QStringLiteral("Server stopped.")}));
}

TEST_F(ServerRunnerTest, SecondStartWhileRunningChangesNothing) {
  auto server = runner();
  const auto first = server.start(QStringLiteral("A"), false, 0);
  ASSERT_TRUE(first);
  // Drops the first start's lines, so that the refused start can be held to exactly one.
  gLines.clear();
  // A refused start returns an empty result and does not throw, and neither the new alias nor
  // HTTPS reaches the running server.
  EXPECT_FALSE(server.start(QStringLiteral("B"), true, 0));
  EXPECT_EQ(serverMessages(), QStringList{QStringLiteral("Server already running.")});
  ASSERT_TRUE(server.running());
  EXPECT_EQ(server.running()->httpServer, first->httpServer);
  EXPECT_EQ(server.running()->alias, QStringLiteral("A"));
}

TEST_F(ServerRunnerTest, BlankAliasIsReplacedAndTheRoutesSeeIt) {
  auto server = runner();
  // Trimming leaves nothing of this alias, so generateAlias supplies one before the routes are
  // installed.
  const auto started = server.start(QStringLiteral(" \t "), true, 0);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->alias, QStringLiteral("Generated Alias"));
  EXPECT_TRUE(installed.https);
  EXPECT_TRUE(serverMessages().contains(QStringLiteral("Server started. (Port: 0, HTTPS only)")));
  test::RawClient client(started->httpServer.server()->port(), true);
  const auto response = client.request("GET", "/alias");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, QByteArray(R"({"alias":"Generated Alias"})"));
}

TEST_F(ServerRunnerTest, PortsOutsideTheRangeBecomeTheDefault) {
  // The valid range is 0 to 65535 with both ends included: 65535 stays, 65536 and -1 become the
  // default, and 0 is kept as the request for any free port.
  EXPECT_EQ(ServerRunner::normalizePort(65536), 47258);
  EXPECT_EQ(ServerRunner::normalizePort(-1), 47258);
  EXPECT_EQ(ServerRunner::normalizePort(0), 0);
  EXPECT_EQ(ServerRunner::normalizePort(65535), 65535);
  auto server = runner();
  const auto started = server.start(QStringLiteral("A"), false, 65536);
  ASSERT_TRUE(started);  // the tests run in their own network namespace
  EXPECT_EQ(started->port, 47258);
  EXPECT_EQ(started->httpServer.server()->port(), 47258);
}

TEST_F(ServerRunnerTest, BindFailureLeavesTheServerStopped) {
  QTcpServer occupant;
  ASSERT_TRUE(occupant.listen(QHostAddress::AnyIPv4, 0));
  auto server = runner();
  // Caught by hand because the message is inspected too, which EXPECT_THROW would not allow.
  try {
    server.start(QStringLiteral("A"), false, occupant.serverPort());
    ADD_FAILURE() << "the occupied port was bound";
  } catch (const ServerBindError& error) {
    // The text, shown as a snackbar, names the port.
    EXPECT_TRUE(
        QString::fromUtf8(error.what())
            .startsWith(QStringLiteral("Could not listen on port %1: ").arg(occupant.serverPort())))
        << error.what();
  }
  EXPECT_FALSE(server.running());
  // Restart after the failure binds once the port is free.
  const quint16 port = occupant.serverPort();
  occupant.close();
  EXPECT_TRUE(server.restart(QStringLiteral("A"), false, port));
}

TEST_F(ServerRunnerTest, UnreadableTlsMaterialFailsTheStart) {
  ServerRunner server({.generateAlias = {},
                       .tlsMaterial =
                           [] {
                             return ServerTlsMaterial{"no key", "no certificate"};
                           },
                       .installRoutes = {},
                       .limits = {}});
  // Material that is no PEM surfaces as the same exception type as an occupied port, so callers of
  // start need to catch just one.
  EXPECT_THROW(server.start(QStringLiteral("A"), true, 0), ServerBindError);
  EXPECT_FALSE(server.running());
}

}  // namespace
}  // namespace bryndle
