/*
 * Answers a peer's info and register requests and the show request of a second start of the
 * program. Installing binds each handler to its own copy of the start values and a shared host; a
 * request is then checked against those values before the host is asked to act. Info and register
 * turn away a caller bearing this device's own fingerprint, while show demands the token and a
 * desktop. Show answers before it reads its body, so its later steps can no longer change the
 * reply.
 */
#include "provider/network/server/discovery_routes.h"

#include <openssl/crypto.h>

#include "common/api_route.h"
#include "common/model/dto/info_dto.h"
#include "common/model/dto/register_dto.h"
#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "core/record_json.h"
#include "provider/network/server/http_limits.h"

namespace bryndle {

namespace {

const QString kSelfDiscovered = QStringLiteral("Self-discovered");

// Alias and fingerprint stay as captured at the server start, while the device details and the
// download flag are asked of the host for this answer.
InfoDto infoOf(const DiscoveryRouteValues& values, const DiscoveryRouteHost& host) {
  const DeviceInfoResult device = host.deviceInfo();
  return InfoDto{
      .alias = values.alias,
      .version = QStringLiteral("2.1"),
      .deviceModel = device.deviceModel,
      .deviceType = device.deviceType,
      .fingerprint = values.fingerprint,
      .download = host.webSendStateExists(),
  };
}

QCoro::Task<void> infoHandler(IncomingRequest request, DiscoveryRouteValues values,
                              std::shared_ptr<DiscoveryRouteHost> host) {
  // A request without the parameter yields an empty optional, which equals no string, so it gets
  // the normal answer.
  if (request.queryParameter(QStringLiteral("fingerprint")) == values.fingerprint) {
    request.respondJson(412, std::nullopt, kSelfDiscovered);
    co_return;
  }
  request.respondJson(200, toJson(infoOf(values, *host)));
}

QCoro::Task<void> registerHandler(IncomingRequest request, DiscoveryRouteValues values,
                                  std::shared_ptr<DiscoveryRouteHost> host) {
  const QString body = co_await request.readAsString(http_limits::kMaxDeviceBodyBytes);
  RegisterDto dto;
  try {
    const ordered_json json = parseJson(body.toStdString());
    // Valid JSON that is no object, such as [1], takes the same path to the 400 as text that
    // cannot be parsed.
    if (!json.is_object()) throw DecodeError("not an object");
    dto = fromJson<RegisterDto>(json);
  } catch (const DecodeError&) {
    request.respondJson(400, std::nullopt, QStringLiteral("Request body malformed"));
    co_return;
  }
  if (dto.fingerprint == values.fingerprint) {
    request.respondJson(412, std::nullopt, kSelfDiscovered);
    co_return;
  }
  const QString ip = request.ip();
  const Device device = toDevice(dto, ip, values.port, values.https, HttpDiscovery{ip});
  // Awaited before the answer, so the 200 goes out only after the host has finished registering
  // the peer.
  co_await host->registerDevice(device);
  host->addDiscoveryLog(QStringLiteral("[DISCOVER/TCP] Received \"/register\" HTTP request: ") +
                        clippedForLog(device.alias) + QStringLiteral(" (") + ip + QLatin1Char(')'));
  request.respondJson(200, toJson(infoOf(values, *host)));
}

// Nobody awaits this task, so a failure has to be caught and logged here. The host is taken by
// value to stay alive while the coroutine is suspended.
QCoro::Task<void> raiseWindow(std::shared_ptr<DiscoveryRouteHost> host) {
  try {
    co_await host->showFromTray();
  } catch (const std::exception& error) {
    Logger(logger_names::receiveController)
        .severe(QStringLiteral("Failed to show from tray"), QString::fromUtf8(error.what()));
  }
}

// The show token is a secret: compared without an early exit, so that the answer's timing
// tells a local guesser nothing about how much of it was right.
bool sameToken(const std::optional<QString>& given, const QString& expected) {
  if (!given) return false;
  const QByteArray a = given->toUtf8();
  const QByteArray b = expected.toUtf8();
  // The byte comparison needs equal lengths. An empty expected token matches nothing, not even an
  // empty one sent by the caller.
  if (a.size() != b.size() || b.isEmpty()) return false;
  return CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

QCoro::Task<void> showHandler(IncomingRequest request, DiscoveryRouteValues values,
                              std::shared_ptr<DiscoveryRouteHost> host) {
  // A wrong token and a non-desktop host get the same 403.
  if (!sameToken(request.queryParameter(QStringLiteral("token")), values.showToken) ||
      !host->isDesktop()) {
    request.respondJson(403, std::nullopt, QStringLiteral("Invalid token"));
    co_return;
  }
  raiseWindow(host);  // not waited for
  request.respondJson(200);

  // The second start has its answer and may be gone: whatever its body holds now only adds
  // to the selection, and a body that cannot be read is dropped.
  QString body;
  try {
    body = co_await request.readAsString(http_limits::kMaxShowBodyBytes);
  } catch (const std::exception&) {
    co_return;
  }
  if (body.isEmpty()) co_return;
  QStringList args;
  try {
    const ordered_json json = parseJson(body.toStdString());
    if (!json.is_object()) co_return;
    const auto found = json.find("args");
    // A missing or null "args" leaves the list empty and still reaches the host.
    if (found != json.end() && !found->is_null()) {
      if (!found->is_array()) co_return;
      for (const auto& arg : *found) {
        // One wrong element drops the whole list: ["a", 1] loads nothing, not even "a".
        if (!arg.is_string()) co_return;
        args << QString::fromStdString(arg.get<std::string>());
      }
    }
  } catch (const DecodeError&) {
    co_return;
  }
  if (co_await host->loadSelectionFromArgs(args)) host->changeTabToSend();
}

}  // namespace

void installDiscoveryRoutes(SimpleServerRouteBuilder& routes, const DiscoveryRouteValues& values,
                            std::shared_ptr<DiscoveryRouteHost> host) {
  for (const auto& path : {v1Path(ApiRoute::info), v2Path(ApiRoute::info)}) {
    // The handlers take their arguments by value because a coroutine may outlive this call:
    // references would dangle after a suspension.
    routes.get(path, [values, host](IncomingRequest request) {
      return infoHandler(std::move(request), values, host);
    });
  }
  for (const auto& path : {v1Path(ApiRoute::register_), v2Path(ApiRoute::register_)}) {
    routes.post(path, [values, host](IncomingRequest request) {
      return registerHandler(std::move(request), values, host);
    });
  }
  for (const auto& path : {v1Path(ApiRoute::show), v2Path(ApiRoute::show)}) {
    routes.post(path, [values, host](IncomingRequest request) {
      return showHandler(std::move(request), values, host);
    });
  }
}

}  // namespace bryndle
