/*
 * Turns one scan message into probes and hands back the devices that answer. The handler picks the
 * overload for whichever scan the variant holds; the service makes one task per address, and a
 * TaskRunner works through them, at most 50 at a time. A task asks HttpTargetDiscoveryService
 * about its address and yields nothing when the probe fails. Devices are posted under the task's
 * id in the order they answer, and the end mark follows once the stream has closed.
 */
#include "common/task/http_scan_discovery.h"

#include <QStringList>

#include <variant>
#include <vector>

#include "common/task/http_target_discovery.h"
#include "common/util/logger.h"
#include "common/util/logger_names.h"

namespace bryndle {
namespace {

const Logger& scanLogger() {
  static const Logger logger{QString(logger_names::httpScanDiscovery)};
  return logger;
}

Stream<Device> scanStream(HttpScanDiscoveryService& service, const HttpInterfaceScanTask& scan) {
  return service.getStream(scan.localIp, scan.port, scan.https);
}

Stream<Device> scanStream(HttpScanDiscoveryService& service, const HttpFavoriteScanTask& scan) {
  return service.getFavoriteStream(scan.favorites, scan.https);
}

}  // namespace

QList<QString> HttpScanDiscoveryService::subnetCandidates(const QString& localIp) {
  const QString prefix = localIp.split(QLatin1Char('.')).mid(0, 3).join(QLatin1Char('.'));
  QList<QString> candidates;
  for (int i = 0; i < 256; ++i) {
    QString candidate = prefix + QLatin1Char('.') + QString::number(i);
    if (candidate != localIp) candidates.append(std::move(candidate));
  }
  return candidates;
}

Stream<Device> HttpScanDiscoveryService::getStream(const QString& localIp, int port, bool https) {
  // Stopping only sets a flag: the earlier scan of this address closes its output when the first
  // of its loops ends, without waiting for probes still under way.
  if (const auto previous = runners_.value(localIp)) previous->stop();
  std::vector<TaskRunner<Device>::Task> tasks;
  for (const QString& candidate : subnetCandidates(localIp)) {
    tasks.emplace_back(
        [this, candidate, port, https] { return doRequest(candidate, port, https); });
  }
  auto runner = std::make_shared<TaskRunner<Device>>(std::move(tasks));
  runners_.insert(localIp, runner);
  return runner->stream();
}

Stream<Device> HttpScanDiscoveryService::getFavoriteStream(
    const QList<std::pair<QString, int>>& favorites, bool https) {
  std::vector<TaskRunner<Device>::Task> tasks;
  for (const auto& [ip, port] : favorites) {
    tasks.emplace_back([this, ip, port, https] { return doRequest(ip, port, https); });
  }
  // The runner is a temporary, but its loops share ownership of the state and keep the stream
  // going. It is not entered in runners_, so a later scan does not stop it.
  return TaskRunner<Device>(std::move(tasks)).stream();
}

QCoro::Task<std::optional<Device>> HttpScanDiscoveryService::doRequest(QString ip, int port,
                                                                       bool https) {
  scanLogger().fine(QStringLiteral("Requesting ") + ip);
  auto& target = container_.get<HttpTargetDiscoveryService>();
  // Left empty because silence is the normal answer of an unused address; discover tests the
  // callback before calling it.
  const HttpTargetDiscoveryService::ErrorCallback noErrorReport;
  auto device = co_await target.discover(ip, port, https, noErrorReport);
  if (device) {
    scanLogger().info(QStringLiteral("[DISCOVER/TCP] ") + clippedForLog(device->alias) +
                      QStringLiteral(" (") + ip + QStringLiteral(", model: ") +
                      clippedForLog(device->deviceModel.value_or(QStringLiteral("null"))) +
                      QLatin1Char(')'));
  }
  co_return device;
}

IsolateTaskHandler<HttpScanDiscoveryResult, HttpScanDiscoveryMessage> httpScanDiscoveryHandler() {
  return [](IsolateContainer& container, HttpScanDiscoveryMessage task,
            SendPort<HttpScanDiscoveryResult> send) -> QCoro::Task<void> {
    auto& service = container.get<HttpScanDiscoveryService>();
    Stream<Device> devices =
        std::visit([&service](const auto& scan) { return scanStream(service, scan); }, task.data);
    while (auto device = co_await devices.next()) {
      send.send(HttpScanDiscoveryResult::item(task.taskId, std::move(*device)));
    }
    send.send(HttpScanDiscoveryResult::end(task.taskId));
  };
}

}  // namespace bryndle
