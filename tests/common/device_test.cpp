/*
 * Checks how a device record and its parts are read, compared and printed. Enum names from JSON
 * fall back to a default instead of failing, while discovery methods refuse to be decoded at all.
 * Discovery methods are variants kept in an OrderedSet, which remembers insertion order for the
 * text form but ignores it for equality and hashing.
 */
#include "common/model/device.h"
#include "core/record_hash.h"
#include "core/record_text.h"

#include <gtest/gtest.h>

namespace bryndle {
namespace {

// Leaves signalingId, download and discoveryMethods at their defaults; the text form below relies
// on the first two showing as null and false.
Device sampleDevice() {
  return Device{.ip = QStringLiteral("192.168.1.9"),
                .version = QStringLiteral("2.1"),
                .port = 47258,
                .https = true,
                .fingerprint = QStringLiteral("ABC"),
                .alias = QStringLiteral("Nice Pear"),
                .deviceModel = QStringLiteral("Windows"),
                .deviceType = DeviceType::desktop};
}

// A peer may send a name this program doesn't know, so reading must not throw: device types fall
// back to desktop and protocols to https. "HTTP" in capitals gives https, which shows that the
// match is case-sensitive, and a JSON number takes the fallback too.
TEST(DeviceEnums, UnknownNamesReadAsTheirFallback) {
  const std::pair<const char*, DeviceType> types[] = {{R"("mobile")", DeviceType::mobile},
                                                      {R"("headless")", DeviceType::headless},
                                                      {R"("server")", DeviceType::server},
                                                      {R"("web")", DeviceType::web},
                                                      {R"("Desktop")", DeviceType::desktop},
                                                      {R"("toaster")", DeviceType::desktop},
                                                      {"1", DeviceType::desktop}};
  for (const auto& [json, expected] : types) {
    EXPECT_EQ(fromJson<DeviceType>(parseJson(json)), expected) << json;
  }
  const std::pair<const char*, ProtocolType> protocols[] = {{R"("http")", ProtocolType::http},
                                                            {R"("https")", ProtocolType::https},
                                                            {R"("HTTP")", ProtocolType::https},
                                                            {"0", ProtocolType::https}};
  for (const auto& [json, expected] : protocols) {
    EXPECT_EQ(fromJson<ProtocolType>(parseJson(json)), expected) << json;
  }
  // A JSON null read as an optional stays empty; the fallback applies to a value that is there but
  // not recognised.
  EXPECT_EQ(fromJson<std::optional<DeviceType>>(ordered_json()), std::nullopt);
}

// insert() answers whether the value was new. Of the seven calls three repeat an earlier value,
// which leaves four entries: two HTTP addresses, one multicast and one signaling.
TEST(DiscoveryMethods, SetHoldsEachMethodOnceByValue) {
  OrderedSet<DiscoveryMethod> methods;
  EXPECT_TRUE(methods.insert(HttpDiscovery{QStringLiteral("10.0.0.2")}));
  EXPECT_FALSE(methods.insert(HttpDiscovery{QStringLiteral("10.0.0.2")}));
  EXPECT_TRUE(methods.insert(MulticastDiscovery{}));
  EXPECT_FALSE(methods.insert(MulticastDiscovery{}));
  EXPECT_TRUE(methods.insert(HttpDiscovery{QStringLiteral("10.0.0.3")}));
  EXPECT_TRUE(methods.insert(SignalingDiscovery{QStringLiteral("wss://a")}));
  EXPECT_FALSE(methods.insert(SignalingDiscovery{QStringLiteral("wss://a")}));
  EXPECT_EQ(methods.size(), 4u);
  // The kind of method is part of its identity, so the same string in two kinds doesn't make them
  // equal.
  EXPECT_NE(DiscoveryMethod(HttpDiscovery{QStringLiteral("x")}),
            DiscoveryMethod(SignalingDiscovery{QStringLiteral("x")}));
}

// The error type matters as well as its text: an exception other than DecodeError would escape the
// catch and fail the test.
TEST(DiscoveryMethods, CannotBeReadFromJson) {
  try {
    fromJson<DiscoveryMethod>(parseJson(R"({"ip":"1.2.3.4"})"));
    FAIL() << "decoding should fail";
  } catch (const DecodeError& error) {
    EXPECT_EQ(error.reason(),
              "Cannot instantiate class DiscoveryMethod, no valid constructor found.");
  }
}

TEST(DeviceRecord, DevicesDifferingOnlyInMethodOrderAreEqual) {
  Device a = sampleDevice();
  Device b = sampleDevice();
  a.discoveryMethods = {MulticastDiscovery{}, HttpDiscovery{QStringLiteral("192.168.1.9")}};
  b.discoveryMethods = {HttpDiscovery{QStringLiteral("192.168.1.9")}, MulticastDiscovery{}};
  EXPECT_EQ(a, b);
  // Equal records must hash alike, or a hashed container could hold the same device twice; the
  // hash therefore can't depend on the order of the methods.
  EXPECT_EQ(hashOf(a), hashOf(b));
  b.alias = QStringLiteral("Other");
  EXPECT_NE(a, b);
}

// Fields appear in a fixed order that differs from the initializer above, and the methods in
// insertion order, here multicast first.
TEST(DeviceRecord, TextFormListsEveryFieldInOrder) {
  Device device = sampleDevice();
  device.discoveryMethods = {MulticastDiscovery{}, HttpDiscovery{QStringLiteral("192.168.1.9")}};
  EXPECT_EQ(toText(device),
            QStringLiteral("Device(signalingId: null, ip: 192.168.1.9, version: 2.1, port: 47258, "
                           "https: true, fingerprint: ABC, alias: Nice Pear, deviceModel: Windows, "
                           "deviceType: DeviceType.desktop, download: false, discoveryMethods: "
                           "{MulticastDiscovery(), HttpDiscovery(ip: 192.168.1.9)})"));
}

}  // namespace
}  // namespace bryndle
