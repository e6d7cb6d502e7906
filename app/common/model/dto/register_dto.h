/*
 * Defines the `register` body as a record with a port check of its own, and declares the
 * conversion that makes a Device of it.
 */
#pragma once

#include "common/model/dto/info_register_dto.h"

namespace bryndle {

// The body of `register`: like InfoRegisterDto, but the fingerprint is required.
struct RegisterDto {
  QString alias{};
  std::optional<QString> version{};
  std::optional<QString> deviceModel{};
  std::optional<DeviceType> deviceType{};
  QString fingerprint{};
  std::optional<int> port{};
  std::optional<ProtocolType> protocol{};
  std::optional<bool> download{};

  // The port is passed on as an optional, so a body without one reaches the check as an empty
  // value.
  static void checkDecoded(const RegisterDto& dto) { checkAnnouncedPort(dto.port); }
  bool operator==(const RegisterDto&) const = default;
};
BRYNDLE_RECORD(RegisterDto, alias, version, deviceModel, deviceType, fingerprint, port, protocol,
               download)

Device toDevice(const RegisterDto& dto, const QString& ip, int fallbackPort, bool fallbackHttps,
                const DiscoveryMethod& method);

}  // namespace bryndle
