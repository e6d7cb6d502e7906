/*
 * Asks one address for its info document and turns the answer into a Device. A failure to get the
 * client, to complete the request or to parse the body ends the same way: its text goes to the
 * callback, if there is one, and the result is empty. The handler records that text to choose
 * between a success and an error result, while the subnet scan passes no callback and sees only
 * the empty result.
 */
#include "common/task/http_target_discovery.h"

#include <QUrl>

#include <exception>

#include "common/api_route.h"
#include "common/http/http_failure.h"
#include "common/model/dto/info_dto.h"
#include "core/record_json.h"

namespace bryndle {

DiscoveryHttpClients::DiscoveryHttpClients(IsolateContainer& container)
    : container_(container), provider_(container.syncState()) {}

std::shared_ptr<CustomHttpClient> DiscoveryHttpClients::discovery() {
  // Compared with the worker's state on every call, so a new identity or time-out takes effect
  // with the next probe.
  provider_.update(container_.syncState());
  return provider_.clients().discovery;
}

QCoro::Task<std::optional<Device>> HttpTargetDiscoveryService::discover(QString ip, int port,
                                                                        bool https,
                                                                        ErrorCallback onError) {
  // Everything the probe needs is taken now: the service is not touched after a suspension.
  const QString url = targetRaw(ApiRoute::info, ip, port, https);
  const QString fingerprint = container_.syncState().securityContext.certificateHash;
  HttpQuery query;
  query.append({QStringLiteral("fingerprint"), fingerprint});
  std::shared_ptr<CustomHttpClient> client;
  QString failure;
  try {
    // Fetched inside the try, so that a client that cannot be built counts as a failed probe like
    // a refused connection.
    client = container_.get<DiscoveryHttpClients>().discovery();
    const QUrl address(url);
    const QString body = co_await client->get(address, query, std::nullopt);
    const auto info = deserialize<InfoDto>(body.toStdString());
    // Address, port and scheme are those that were probed, since they are known to have worked.
    co_return toDevice(info, ip, port, https, HttpDiscovery{ip});
  } catch (const HttpException& error) {
    failure = error.message();
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  if (onError) onError(url, failure);
  co_return std::nullopt;
}

IsolateTaskHandler<HttpTargetDiscoveryResult, HttpTargetDiscoveryMessage>
httpTargetDiscoveryHandler() {
  return [](IsolateContainer& container, HttpTargetDiscoveryMessage task,
            SendPort<HttpTargetDiscoveryResult> send) -> QCoro::Task<void> {
    // Temporaries are kept out of co_await expressions: GCC 12 destroys some of them early.
    std::optional<QString> error;
    // Writes into this coroutine's frame by reference; discover calls it before completing, while
    // the frame is still suspended in the co_await below.
    HttpTargetDiscoveryService::ErrorCallback recordError =
        [&error](const QString&, const QString& message) { error = message; };
    auto& service = container.get<HttpTargetDiscoveryService>();
    const auto device =
        co_await service.discover(task.data.ip, task.data.port, task.data.https, recordError);
    if (!error && device) {
      send.send(IsolateTaskSuccessResult<Device>{task.taskId, *device});
    } else {
      // An empty device normally comes with a recorded text; the fixed one covers the case
      // without.
      send.send(
          IsolateTaskErrorResult{task.taskId, error.value_or(QStringLiteral("Unknown error"))});
    }
  };
}

}  // namespace bryndle
