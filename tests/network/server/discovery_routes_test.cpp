/*
 * Installs the discovery routes on a plain HTTP server and checks the info, register and show
 * requests under both version prefixes. The routes act on a fake host that records what they ask
 * of it and whose fields set what it answers. A test sends a request through the fixture's client,
 * checks the response, then looks at what the host recorded. The show route may call the host
 * after its response is out, so those tests turn the event loop before they look.
 */
#include "provider/network/server/discovery_routes.h"

#include <gtest/gtest.h>

#include "network/server/http_test_support.h"
#include "provider/network/server/http_limits.h"
#include "provider/network/server/http_server.h"

namespace bryndle {
namespace {

using nlohmann::ordered_json;

// The routes are installed with this value, and a request that carries it is taken for this device
// finding itself and gets 412.
const QString kOwnFingerprint = QStringLiteral("OWNFINGERPRINT");

// Its coroutines finish without suspending, so the order seen by a test comes from the routes and
// not from the host.
class FakeHost : public DiscoveryRouteHost {
 public:
  DeviceInfoResult deviceInfo() const override { return info; }
  bool webSendStateExists() const override { return false; }
  QCoro::Task<> registerDevice(Device device) override {
    registered.push_back(std::move(device));
    co_return;
  }
  void addDiscoveryLog(const QString& text) override { logs << text; }
  bool isDesktop() const override { return desktop; }
  QCoro::Task<> showFromTray() override {
    // Counted before the throw, so a raise that fails is still seen by the tests.
    ++raised;
    if (failRaise) throw std::runtime_error("no tray");
    co_return;
  }
  // The result tells the routes whether anything was selected, and with it whether to switch to
  // the send tab.
  QCoro::Task<bool> loadSelectionFromArgs(QStringList args) override {
    loaded.push_back(args);
    co_return addsSomething;
  }
  void changeTabToSend() override { ++tabChanges; }

  DeviceInfoResult info{DeviceType::desktop, QStringLiteral("Linux")};
  bool desktop = true;
  bool failRaise = false;
  bool addsSomething = true;
  std::vector<Device> registered;
  QStringList logs;
  int raised = 0;
  std::vector<QStringList> loaded;
  int tabChanges = 0;
};

class DiscoveryRoutesTest : public ::testing::Test {
 protected:
  // The order matters: the server takes the routes over when it is built, and its port is known
  // only once it listens, so the client comes last. Port 0 lets the system pick a free one. The
  // 53317 and the true given to the routes are what a registering peer inherits when it names no
  // port or protocol, so they need not match this plain HTTP server.
  void SetUp() override {
    host_ = std::make_shared<FakeHost>();
    SimpleServerRouteBuilder routes;
    installDiscoveryRoutes(
        routes, {QStringLiteral("Desk"), kOwnFingerprint, true, 53317, QStringLiteral("secret")},
        host_);
    server_ = std::make_unique<HttpServer>(std::move(routes));
    server_->listen(0);
    client_ = std::make_unique<test::RawClient>(server_->port());
  }

  std::optional<test::RawResponse> call(const QByteArray& method, const QByteArray& target,
                                        const QByteArray& body = {}) {
    return client_->request(method, target, body);
  }

  static ordered_json json(const test::RawResponse& response) {
    return ordered_json::parse(response.body.toStdString());
  }

  // Members are destroyed in reverse order: the client goes first, then the server, and this
  // reference to the host last.
  std::shared_ptr<FakeHost> host_;
  std::unique_ptr<HttpServer> server_;
  std::unique_ptr<test::RawClient> client_;
};

// An ordered_json object compares its fields in sequence, so an answer must list them in this
// order to be equal.
const ordered_json kOwnInfo = {{"alias", "Desk"},
                               {"version", "2.1"},
                               {"deviceModel", "Linux"},
                               {"deviceType", "desktop"},
                               {"fingerprint", "OWNFINGERPRINT"},
                               {"download", false}};

struct Case {
  const char* method;
  const char* target;
  const char* body;
  int status;
  // Not compared for a 404, whose body is plain text; the null only fills the place.
  ordered_json answer;
};

TEST_F(DiscoveryRoutesTest, AnswersInfoAndRegisterOnBothVersions) {
  // A foreign fingerprint in the query changes nothing, the own one gives 412. The register bodies
  // fail as an array, as text that is not JSON, for a missing fingerprint, as empty, and as JSON
  // cut short after a byte that is not UTF-8; then come the own fingerprint and one valid peer.
  const Case cases[] = {
      {"GET", "/api/skiffra/v2/info", "", 200, kOwnInfo},
      {"GET", "/api/skiffra/v1/info", "", 200, kOwnInfo},
      {"GET", "/api/skiffra/v2/info?fingerprint=SOMEONE", "", 200, kOwnInfo},
      {"GET",
       "/api/skiffra/v2/info?fingerprint=OWNFINGERPRINT",
       "",
       412,
       {{"message", "Self-discovered"}}},
      {"GET",
       "/api/skiffra/v1/info?fingerprint=OWNFINGERPRINT",
       "",
       412,
       {{"message", "Self-discovered"}}},
      {"GET", "/api/skiffra/v2/info/", "", 404, nullptr},
      {"POST", "/api/skiffra/v2/register", "[1,2]", 400, {{"message", "Request body malformed"}}},
      {"POST",
       "/api/skiffra/v2/register",
       "not json",
       400,
       {{"message", "Request body malformed"}}},
      {"POST",
       "/api/skiffra/v1/register",
       R"({"alias":"Phone"})",
       400,
       {{"message", "Request body malformed"}}},
      {"POST", "/api/skiffra/v2/register", "", 400, {{"message", "Request body malformed"}}},
      {"POST",
       "/api/skiffra/v2/register",
       "{\"alias\":\"\xff\",\"fingerprint\":",
       400,
       {{"message", "Request body malformed"}}},
      {"POST",
       "/api/skiffra/v2/register",
       R"({"alias":"Me","fingerprint":"OWNFINGERPRINT"})",
       412,
       {{"message", "Self-discovered"}}},
      {"POST", "/api/skiffra/v1/register", R"({"alias":"Phone","fingerprint":"PEER"})", 200,
       kOwnInfo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target + " " + c.body);
    const auto response = call(c.method, c.target, c.body);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    // Parsing this plain text as JSON would throw.
    if (c.status == 404) {
      EXPECT_EQ(response->body, QByteArray("Not found"));
    } else {
      EXPECT_EQ(json(*response), c.answer);
    }
  }
  // Only the last case is a valid peer, so neither the malformed bodies nor the device's own
  // registration reached the host.
  EXPECT_EQ(host_->registered.size(), 1u);
}

TEST_F(DiscoveryRoutesTest, InfoWithoutADeviceModelWritesNull) {
  // Changed after the routes were installed: the answer has to follow, so the host must be asked
  // when a request comes and not once at installation.
  host_->info = {DeviceType::headless, std::nullopt};
  const auto response = call("GET", "/api/skiffra/v2/info");
  ASSERT_TRUE(response);
  EXPECT_TRUE(json(*response)["deviceModel"].is_null());
  EXPECT_EQ(json(*response)["deviceType"], "headless");
}

TEST_F(DiscoveryRoutesTest, RegisterListsThePeerAtItsAddressAndLogsIt) {
  auto response = call(
      "POST", "/api/skiffra/v2/register",
      R"({"alias":"Phone","version":"2.1","deviceType":"mobile","fingerprint":"PEER","port":50000,"protocol":"http"})");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  ASSERT_EQ(host_->registered.size(), 1u);
  const Device& peer = host_->registered[0];
  // The body names no address; this one is taken from the connection.
  EXPECT_EQ(peer.ip, std::optional<QString>(QStringLiteral("127.0.0.1")));
  EXPECT_EQ(peer.port, 50000);
  EXPECT_FALSE(peer.https);
  EXPECT_EQ(peer.deviceType, DeviceType::mobile);
  EXPECT_TRUE(
      peer.discoveryMethods.contains(DiscoveryMethod(HttpDiscovery{QStringLiteral("127.0.0.1")})));
  // Comparing the whole list also shows that one registration writes one line.
  EXPECT_EQ(host_->logs,
            QStringList{QStringLiteral(
                "[DISCOVER/TCP] Received \"/register\" HTTP request: Phone (127.0.0.1)")});

  // Without port and protocol the peer gets this server's own.
  response = call("POST", "/api/skiffra/v1/register", R"({"alias":"Old","fingerprint":"OLD"})");
  ASSERT_TRUE(response);
  ASSERT_EQ(host_->registered.size(), 2u);
  EXPECT_EQ(host_->registered[1].port, 53317);
  EXPECT_TRUE(host_->registered[1].https);
}

// A device description is small: a body past its route's cap is refused before it is read,
// and what is kept of a peer's texts is cut to the device bounds, on both versions.
TEST_F(DiscoveryRoutesTest, RegisterBodiesAreCappedAndTheTextsKeptAreCut) {
  // Only the alias varies, so the body's size is a fixed overhead plus the alias length. The other
  // texts must be at least as long as their bounds, or the comparisons with the cut texts below
  // would fail.
  const auto body = [](qsizetype aliasLength) {
    return QByteArray(R"({"alias":")") + QByteArray(aliasLength, 'a') +
           QByteArray(R"(","version":")") + QByteArray(100, '2') +
           QByteArray(R"(","deviceModel":")") + QByteArray(1000, 'm') +
           QByteArray(R"(","fingerprint":")") + QByteArray(1000, 'F') + QByteArray(R"("})");
  };
  struct Cap {
    const char* target;
    qsizetype aliasLength;
    int status;
  };
  // With an empty alias the body has 2159 bytes: 59 of JSON around texts of 100, 1000 and 1000. An
  // alias of the cap less 2159 therefore fills the cap exactly and is accepted, and one byte more
  // gets 413.
  const qsizetype overhead = body(0).size();
  const Cap cases[] = {
      {"/api/skiffra/v2/register", http_limits::kMaxDeviceBodyBytes - overhead, 200},
      {"/api/skiffra/v1/register", http_limits::kMaxDeviceBodyBytes - overhead, 200},
      {"/api/skiffra/v2/register", http_limits::kMaxDeviceBodyBytes - overhead + 1, 413},
      {"/api/skiffra/v1/register", http_limits::kMaxDeviceBodyBytes - overhead + 1, 413},
      {"/api/skiffra/v2/register", 15'000'000, 413},
  };
  std::size_t accepted = 0;
  for (const Cap& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " alias of " + std::to_string(c.aliasLength));
    // A client for each case, so that no case depends on whether a 413 leaves its connection open.
    test::RawClient client(server_->port());
    const auto response = client.request("POST", c.target, body(c.aliasLength));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    if (c.status == 413) {
      EXPECT_EQ(json(*response), ordered_json({{"message", "Request body too large"}}));
      continue;
    }
    ++accepted;
    // The newest entry is this case's peer only if the count grew by exactly one.
    ASSERT_EQ(host_->registered.size(), accepted);
    const Device& peer = host_->registered.back();
    EXPECT_EQ(peer.alias, QString(kMaxPeerAliasLength, QLatin1Char('a')));
    EXPECT_EQ(peer.version, QString(kMaxPeerVersionLength, QLatin1Char('2')));
    EXPECT_EQ(peer.deviceModel, QString(kMaxPeerModelLength, QLatin1Char('m')));
    EXPECT_EQ(peer.fingerprint, QString(kMaxPeerFingerprintLength, QLatin1Char('F')));
  }
  // The two accepted cases and nothing from the three refused ones.
  EXPECT_EQ(host_->registered.size(), 2u);
}

TEST_F(DiscoveryRoutesTest, ShowRefusesAWrongTokenOrAPlatformWithoutDesktop) {
  // No token, a wrong one, and one that is the right token less its last letter, so a matching
  // prefix is not enough.
  for (const char* target : {"/api/skiffra/v1/show", "/api/skiffra/v1/show?token=wrong",
                             "/api/skiffra/v2/show?token=secre"}) {
    const auto response = call("POST", target, R"({"args":["/tmp"]})");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 403);
    EXPECT_EQ(json(*response), (ordered_json{{"message", "Invalid token"}}));
  }
  // Now the token is right, and the missing desktop alone leads to the refusal.
  host_->desktop = false;
  const auto response = call("POST", "/api/skiffra/v1/show?token=secret", "");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 403);
  // Gives a host call that comes after the response time to show up before the counts are read.
  test::drainEvents();
  EXPECT_EQ(host_->raised, 0);
  EXPECT_TRUE(host_->loaded.empty());
}

TEST_F(DiscoveryRoutesTest, ShowWithTheTokenRaisesTheWindowAndLoadsTheArguments) {
  auto response = call("POST", "/api/skiffra/v1/show?token=secret", "");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, QByteArray("{}"));
  // The response can arrive before the window is raised, so this waits for the call itself.
  ASSERT_TRUE(test::processEventsUntil([&] { return host_->raised == 1; }));
  test::drainEvents();
  EXPECT_TRUE(host_->loaded.empty()) << "an empty body changes no selection";

  response = call("POST", "/api/skiffra/v2/show?token=secret",
                  R"({"args":["/home/me/file.txt","--hidden"]})");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  // The tab changes only after the host has reported a selection, so once this count is 1 the
  // arguments are already recorded.
  ASSERT_TRUE(test::processEventsUntil([&] { return host_->tabChanges == 1; }));
  ASSERT_EQ(host_->loaded.size(), 1u);
  EXPECT_EQ(host_->loaded[0],
            (QStringList{QStringLiteral("/home/me/file.txt"), QStringLiteral("--hidden")}));

  // When the host adds nothing, the arguments are still handed over, but the tab count stays at 1.
  host_->addsSomething = false;
  response = call("POST", "/api/skiffra/v1/show?token=secret", R"({"args":["--hidden"]})");
  ASSERT_TRUE(response);
  ASSERT_TRUE(test::processEventsUntil([&] { return host_->loaded.size() == 2; }));
  test::drainEvents();
  EXPECT_EQ(host_->tabChanges, 1);
}

TEST_F(DiscoveryRoutesTest, ShowDropsABodyItCannotRead) {
  host_->failRaise = true;  // logged, and the answer is still a success
  // An array, text that is not JSON, args that is no list, and a list of numbers: each is dropped
  // without a load, and the window is still raised.
  for (const char* body : {"[1]", "not json", R"({"args":"text"})", R"({"args":[1,2]})"}) {
    const auto response = call("POST", "/api/skiffra/v1/show?token=secret", body);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
  }
  // An object without args is readable, so unlike the bodies above it does lead to a load, even
  // though raising the window throws.
  const auto response = call("POST", "/api/skiffra/v1/show?token=secret", R"({"other":1})");
  ASSERT_TRUE(response);
  ASSERT_TRUE(test::processEventsUntil([&] { return host_->loaded.size() == 1; }));
  EXPECT_TRUE(host_->loaded[0].isEmpty()) << "no args is an empty list";
  // Four dropped bodies and this last request, each counted before the host threw.
  EXPECT_EQ(host_->raised, 5);
}

}  // namespace
}  // namespace bryndle
