#pragma once

#include "common/model/dto/info_register_dto.h"

namespace bryndle {

// The multicast datagram. This program writes the same value into both flags; a reader takes
// the datagram as an announcement when either is true.
struct MulticastDto {
  QString alias{};
  std::optional<QString> version{};
  std::optional<QString> deviceModel{};
  std::optional<DeviceType> deviceType{};
  QString fingerprint{};
  std::optional<int> port{};
  std::optional<ProtocolType> protocol{};
  std::optional<bool> download{};
  std::optional<bool> announcement{};
  std::optional<bool> announce{};

  static void checkDecoded(const MulticastDto& dto) { checkAnnouncedPort(dto.port); }
  bool operator==(const MulticastDto&) const = default;
};
BRYNDLE_RECORD(MulticastDto, alias, version, deviceModel, deviceType, fingerprint, port, protocol,
               download, announcement, announce)

// The sender of a datagram from ip, found by multicast.
Device toDevice(const MulticastDto& dto, const QString& ip, int fallbackPort, bool fallbackHttps);

}  // namespace bryndle
