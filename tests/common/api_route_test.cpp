/*
 * Pins down the request paths and the full addresses built for a peer. The first tests compare
 * paths with literal text, so a renamed path fails here before it breaks talk with other devices.
 * The later ones build addresses in two ways: target() derives scheme, version, port and query
 * from a Device, while targetRaw() takes host, port and scheme as plain arguments.
 */
#include "common/api_route.h"

#include <gtest/gtest.h>

namespace bryndle {
namespace {

// Fields not set here keep their defaults. Designated initializers must follow the declaration
// order in Device, so reordering its fields stops this from compiling.
Device peer(const char* ip, int port, bool https, const char* version) {
  return Device{.ip = QString::fromUtf8(ip),
                .version = QString::fromUtf8(version),
                .port = port,
                .https = https};
}

// Upload is the one row whose last path part differs between versions: send in v1, upload in v2.
TEST(ApiRouteTable, NamesBothPathsOfEveryRoute) {
  const std::tuple<ApiRoute, const char*, const char*, const char*> rows[] = {
      {ApiRoute::info, "/api/skiffra/v1/info", "/api/skiffra/v2/info", "ApiRoute.info"},
      {ApiRoute::register_, "/api/skiffra/v1/register", "/api/skiffra/v2/register",
       "ApiRoute.register"},
      {ApiRoute::upload, "/api/skiffra/v1/send", "/api/skiffra/v2/upload", "ApiRoute.upload"},
      {ApiRoute::cancel, "/api/skiffra/v1/cancel", "/api/skiffra/v2/cancel", "ApiRoute.cancel"},
      {ApiRoute::show, "/api/skiffra/v1/show", "/api/skiffra/v2/show", "ApiRoute.show"}};
  for (const auto& [route, v1, v2, text] : rows) {
    EXPECT_EQ(v1Path(route).toStdString(), v1);
    EXPECT_EQ(v2Path(route).toStdString(), v2);
    EXPECT_EQ(toText(route).toStdString(), text);
  }
}

// The paths outside the table; the log hides the answers of both transfer requests (they hold
// the file tokens), and only theirs.
TEST(ApiRouteTable, NamesThePathsOutsideTheTable) {
  EXPECT_EQ(transferRequestV1Path().toStdString(), "/api/skiffra/v1/send-request");
  EXPECT_EQ(transferRequestV2Path().toStdString(), "/api/skiffra/v2/prepare-upload");
  EXPECT_EQ(webPrepareDownloadPath().toStdString(), "/api/skiffra/v2/prepare-download");
  EXPECT_EQ(webDownloadPath().toStdString(), "/api/skiffra/v2/download");
  // prepare-download sits beside prepare-upload, so an answer based on a shared prefix would fail
  // here.
  const std::pair<QString, bool> paths[] = {
      {transferRequestV1Path(), true},   {transferRequestV2Path(), true},
      {v1Path(ApiRoute::upload), false}, {v2Path(ApiRoute::upload), false},
      {webPrepareDownloadPath(), false}, {v2Path(ApiRoute::info), false}};
  for (const auto& [path, hidden] : paths) {
    EXPECT_EQ(isTransferRequestPath(path), hidden) << path.toStdString();
  }
}

// In these rows the exact version text "1.0" selects v1, while an empty version and "1.00" give
// v2. A port is dropped when it is the default of the scheme, 443 for https and 80 for http, so 80
// with https stays as ":80". An IPv6 host gets square brackets, which keep its colons apart from
// the port.
TEST(ApiRouteTarget, ChoosesPathsBySchemeVersionAndPort) {
  const std::tuple<Device, ApiRoute, const char*> cases[] = {
      {peer("192.168.1.20", 47258, true, "2.1"), ApiRoute::upload,
       "https://192.168.1.20:47258/api/skiffra/v2/upload"},
      {peer("192.168.1.20", 47258, true, "1.0"), ApiRoute::upload,
       "https://192.168.1.20:47258/api/skiffra/v1/send"},
      {peer("192.168.1.20", 47258, false, "2.0"), ApiRoute::info,
       "http://192.168.1.20:47258/api/skiffra/v2/info"},
      {peer("192.168.1.20", 47258, true, ""), ApiRoute::info,
       "https://192.168.1.20:47258/api/skiffra/v2/info"},
      {peer("192.168.1.20", 47258, true, "1.00"), ApiRoute::info,
       "https://192.168.1.20:47258/api/skiffra/v2/info"},
      {peer("192.168.1.20", 443, true, "2.1"), ApiRoute::info,
       "https://192.168.1.20/api/skiffra/v2/info"},
      {peer("192.168.1.20", 80, false, "2.1"), ApiRoute::info,
       "http://192.168.1.20/api/skiffra/v2/info"},
      {peer("192.168.1.20", 80, true, "2.1"), ApiRoute::info,
       "https://192.168.1.20:80/api/skiffra/v2/info"},
      {peer("fe80::1", 47258, true, "2.1"), ApiRoute::info,
       "https://[fe80::1]:47258/api/skiffra/v2/info"},
  };
  for (const auto& [device, route, expected] : cases) {
    EXPECT_EQ(target(route, device).toStdString(), expected);
  }
}

// Form encoding turns a space into "+" and writes other characters as their UTF-8 bytes, so é
// becomes %C3%A9; the marks ~ . _ - stay as they are. Parameters keep the order given.
TEST(ApiRouteTarget, FormEncodesTheQuery) {
  const Device device = peer("10.0.0.1", 47258, true, "2.1");
  EXPECT_EQ(target(ApiRoute::cancel, device, {{QStringLiteral("sessionId"), QStringLiteral("abc")}})
                .toStdString(),
            "https://10.0.0.1:47258/api/skiffra/v2/cancel?sessionId=abc");
  EXPECT_EQ(
      target(ApiRoute::upload, device,
             {{QStringLiteral("fileId"), QStringLiteral("a b&c=d/é~")},
              {QStringLiteral("token"), QStringLiteral("x.y_z-1")}})
          .toStdString(),
      "https://10.0.0.1:47258/api/skiffra/v2/upload?fileId=a+b%26c%3Dd%2F%C3%A9~&token=x.y_z-1");
  EXPECT_EQ(target(ApiRoute::cancel, device).indexOf(QLatin1Char('?')), -1);
  // A default-constructed Device is refused with an exception instead of yielding an address
  // without a host.
  EXPECT_THROW(target(ApiRoute::info, Device{}), std::invalid_argument);
}

// Unlike target(), the default port 443 stays in the text and "::1" gets no brackets; the three
// addresses use the v1 paths.
TEST(ApiRouteTargetRaw, WritesEverythingAsGiven) {
  EXPECT_EQ(targetRaw(ApiRoute::show, QStringLiteral("127.0.0.1"), 47258, true).toStdString(),
            "https://127.0.0.1:47258/api/skiffra/v1/show");
  EXPECT_EQ(targetRaw(ApiRoute::info, QStringLiteral("192.168.1.20"), 443, true).toStdString(),
            "https://192.168.1.20:443/api/skiffra/v1/info");
  EXPECT_EQ(targetRaw(ApiRoute::info, QStringLiteral("::1"), 80, false).toStdString(),
            "http://::1:80/api/skiffra/v1/info");
}

}  // namespace
}  // namespace bryndle
