/*
 * Turns the four kinds of peer message into a device record. Each conversion first fills the
 * shared fields and cuts the texts to their bounds, then sets port and scheme, and finally records
 * how the peer was found, if that is known. The address comes from the caller, not from the
 * message.
 */
#include "common/model/dto/info_dto.h"
#include "common/model/dto/info_register_dto.h"
#include "common/model/dto/multicast_dto.h"
#include "common/model/dto/register_dto.h"

namespace bryndle {

namespace {

// The fields that every announcement shares, with the defaults for what the peer left out.
template <class Dto>
Device baseDevice(const Dto& dto, const QString& ip) {
  Device device;
  device.ip = ip;
  device.version = dto.version.value_or(QStringLiteral("1.0"));
  device.alias = dto.alias;
  device.deviceModel = dto.deviceModel;
  device.deviceType = dto.deviceType.value_or(DeviceType::desktop);
  device.download = dto.download.value_or(false);
  // The fingerprint is optional in some messages and a plain string in the multicast one, which
  // has no value_or; the branch is chosen at compile time for each message type.
  if constexpr (isOptional<std::remove_cvref_t<decltype(dto.fingerprint)>>) {
    device.fingerprint = dto.fingerprint.value_or(QString());
  } else {
    device.fingerprint = dto.fingerprint;
  }
  boundPeerTexts(device);
  return device;
}

// Port and scheme fall back independently. With fall-backs 8080 and HTTPS, a peer that sends only
// the protocol http becomes port 8080 without HTTPS; one that sends only port 9000 keeps HTTPS.
template <class Dto>
void announcedServer(Device& device, const Dto& dto, int fallbackPort, bool fallbackHttps) {
  device.port = dto.port.value_or(fallbackPort);
  device.https = dto.protocol ? *dto.protocol == ProtocolType::https : fallbackHttps;
}

}  // namespace

Device toDevice(const InfoDto& info, const QString& ip, int port, bool https,
                const DiscoveryMethod& method) {
  Device device = baseDevice(info, ip);
  device.port = port;
  device.https = https;
  device.discoveryMethods.insert(method);
  return device;
}

Device toDevice(const InfoRegisterDto& info, const QString& ip, int fallbackPort,
                bool fallbackHttps) {
  Device device = baseDevice(info, ip);
  announcedServer(device, info, fallbackPort, fallbackHttps);
  return device;
}

Device toDevice(const RegisterDto& dto, const QString& ip, int fallbackPort, bool fallbackHttps,
                const DiscoveryMethod& method) {
  Device device = baseDevice(dto, ip);
  announcedServer(device, dto, fallbackPort, fallbackHttps);
  device.discoveryMethods.insert(method);
  return device;
}

Device toDevice(const MulticastDto& dto, const QString& ip, int fallbackPort, bool fallbackHttps) {
  Device device = baseDevice(dto, ip);
  announcedServer(device, dto, fallbackPort, fallbackHttps);
  device.discoveryMethods.insert(MulticastDiscovery{});
  return device;
}

}  // namespace bryndle
