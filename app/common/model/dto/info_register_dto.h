#pragma once

#include "common/model/device.h"
#include "core/record.h"

#include <QString>

#include <optional>

namespace bryndle {

// A port that a peer announces must name a real port; anything else is a malformed message.
inline void checkAnnouncedPort(const std::optional<int>& port) {
  if (port && (*port < 1 || *port > 65535)) throw DecodeError("port out of range").within("port");
}

// The sender's description inside a transfer request.
struct InfoRegisterDto {
  QString alias{};
  std::optional<QString> version{};
  std::optional<QString> deviceModel{};
  std::optional<DeviceType> deviceType{};
  std::optional<QString> fingerprint{};
  std::optional<int> port{};  // the sender's own server
  std::optional<ProtocolType> protocol{};
  std::optional<bool> download{};

  static void checkDecoded(const InfoRegisterDto& dto) { checkAnnouncedPort(dto.port); }
  bool operator==(const InfoRegisterDto&) const = default;
};
BRYNDLE_RECORD(InfoRegisterDto, alias, version, deviceModel, deviceType, fingerprint, port,
               protocol, download)

// The sender of a transfer request from ip; the fall-backs are this device's own server port
// and scheme. It has no discovery methods.
Device toDevice(const InfoRegisterDto& info, const QString& ip, int fallbackPort,
                bool fallbackHttps);

}  // namespace bryndle
