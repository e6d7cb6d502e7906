/*
 * Finds devices on the network and keeps them in one state, with those heard directly keyed by
 * address and those from signaling servers grouped by fingerprint. Scans and the multicast
 * listener send work to the isolate controller, read devices from a stream and register them one
 * at a time. Smart scan announces by multicast, tries the favourites, then probes the subnets of a
 * few local addresses. Since the service can be destroyed during any await, the actions check that
 * it is alive before touching it again.
 */
#include "provider/network/nearby_devices_service.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "common/isolate/isolate_error.h"
#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/sleep_async.h"
#include "core/stream.h"
#include "provider/favorites_service.h"
#include "provider/isolate/isolate_actions.h"
#include "provider/isolate/isolate_controller.h"
#include "provider/logs/discovery_logger.h"

namespace bryndle {
namespace {

constexpr std::size_t kSmartScanAddresses = 3;

const Logger& nearbyLogger() {
  static const Logger logger{QString(logger_names::discovery)};
  return logger;
}

// Valid only while the service is alive, so callers check that first.
NearbyDevicesService* owner(const ServiceRef<NearbyDevicesState>& service) {
  return static_cast<NearbyDevicesService*>(service.get());
}

QString discoveryLine(const QString& kind, const Device& device) {
  return QStringLiteral("[DISCOVER/") + kind + QStringLiteral("] ") + device.alias +
         QStringLiteral(" (") + device.ip.value_or(QString()) + QStringLiteral(", model: ") +
         device.deviceModel.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

// Logs and registers every device of a scan's stream, in arrival order.
QCoro::Task<void> registerAll(ServiceRef<NearbyDevicesState> service, Stream<Device> devices) {
  while (auto device = co_await devices.next()) {
    // The service may have gone while the stream was waiting; the scan then ends quietly.
    if (!service.alive()) co_return;
    // The line is logged before the device is moved into the registration, which leaves it
    // unusable.
    owner(service)->discoveryLogger().addLog(discoveryLine(QStringLiteral("TCP"), *device));
    RegisterDeviceAction registration{std::move(*device)};
    co_await registration.reduce(service);
    if (!service.alive()) co_return;
  }
}

QCoro::Task<void> updateFavoriteAlias(QPointer<FavoritesService> favorites, Device device) {
  if (!favorites) co_return;
  const auto favorite = findDevice(favorites->state(), device);
  // A name the user chose is kept; only favourites without a custom alias follow the name the
  // device announces.
  if (!favorite || favorite->customAlias) co_return;
  UpdateFavoriteAction update{favorite->copyWith({.alias = device.alias})};
  co_await favorites->dispatchAsync(std::move(update));
}

}  // namespace

// The callbacks hold a weak pointer, so they may outlive the favourites service: they then give an
// empty list, do nothing or answer false.
NearbyFavorites nearbyFavoritesOf(FavoritesService& favorites) {
  QPointer<FavoritesService> service(&favorites);
  return NearbyFavorites{
      [service] {
        QList<FavoriteAddress> addresses;
        if (!service) return addresses;
        for (const FavoriteDevice& favorite : service->state()) {
          addresses.append({favorite.ip, favorite.port});
        }
        return addresses;
      },
      [service](Device device) { return updateFavoriteAlias(service, std::move(device)); },
      [service](const Device& device) {
        if (!service) return false;
        const auto& favorites = service->state();
        return std::any_of(favorites.begin(), favorites.end(), [&device](const auto& favorite) {
          // Both must match: a favourite's fingerprint heard at another address does not count as
          // that favourite here.
          return favorite.fingerprint == device.fingerprint && device.ip == favorite.ip;
        });
      }};
}

NearbyDevicesService::NearbyDevicesService(IsolateController& controller,
                                           DiscoveryLogger& discoveryLogger,
                                           NearbyFavorites favorites, QObject* parent)
    : Service(NearbyDevicesState{}, parent),
      controller_(controller),
      discoveryLogger_(discoveryLogger),
      favorites_(std::move(favorites)) {}

// Both maps are emptied together because eviction walks lastHeard to find entries in devices.
// Signaling devices and the running marks stay.
NearbyDevicesState ClearFoundDevicesAction::reduce(const NearbyDevicesState& state) const {
  return state.copyWith(
      {.devices = OrderedMap<QString, Device>{}, .lastHeard = OrderedMap<QString, qint64>{}});
}

QCoro::Task<void> StartMulticastScan::reduce(ServiceRef<NearbyDevicesState> service) {
  if (!service.alive()) co_return;
  owner(service)->controller().dispatch(IsolateSendMulticastAnnouncementAction{});
}

QCoro::Task<void> StartMulticastListener::reduce(ServiceRef<NearbyDevicesState> service) {
  if (!service.alive()) co_return;
  // Every home page starts the post-start steps again; the listener started first stays.
  if (owner(service)->multicastListening()) co_return;
  const auto& connector = owner(service)->controller().state().multicastDiscovery;
  if (!connector) throw IsolateError(QStringLiteral("multicastDiscovery is not initialized"));
  // Set after the connector check, so a throw there leaves the listener free to be started later.
  owner(service)->setMulticastListening(true);
  struct Ended {
    QPointer<NearbyDevicesService> service;
    // Runs however the coroutine ends, by break, exception or destruction, so that the listener
    // can be started again.
    ~Ended() {
      if (service) service->setMulticastListening(false);
    }
  } ended{owner(service)};
  // Devices are registered one after the other, in the order the worker heard them.
  StreamController<Device> heard;
  auto subscription =
      connector->results.listen([heard](const Device& device) mutable { heard.add(device); },
                                [heard]() mutable { heard.close(); });
  Stream<Device> devices = heard.stream();
  // What was heard while the loop was held waits in the stream; it is taken a slice at a time.
  QElapsedTimer slice;
  slice.start();
  int inSlice = 0;
  while (auto device = co_await devices.next()) {
    if (!service.alive()) break;
    // The device in hand is counted before the test. When it exceeds the slice, the loop yields to
    // other events and the device becomes the first of the next slice, hence the restart at 1.
    if (++inSlice > NearbyDevicesService::kRegistrationsPerSlice ||
        slice.elapsed() >= NearbyDevicesService::kSliceMs) {
      co_await sleepAsync(0);
      if (!service.alive()) break;
      slice.restart();
      inSlice = 1;
    }
    try {
      // The registration gets a copy because the alias and the log line below still need the
      // device.
      RegisterDeviceAction registration{*device};
      co_await registration.reduce(service);
    } catch (const std::exception& error) {
      // One failed registration must not end the listener for the rest of the session.
      nearbyLogger().warning(QStringLiteral("Could not register ") + clippedForLog(device->alias),
                             QString::fromUtf8(error.what()));
      continue;
    }
    if (!service.alive()) break;
    owner(service)->discoveryLogger().addLog(discoveryLine(QStringLiteral("UDP"), *device));
  }
  subscription.cancel();
}

QCoro::Task<void> StartFavoriteScan::reduce(ServiceRef<NearbyDevicesState> service) {
  if (favorites.isEmpty() || !service.alive()) co_return;
  service.setState(SetRunningFavoriteScanAction{true}.reduce(service.state()));
  // The failure is held back until the running flag has been lowered; otherwise a failed scan
  // would look as if it ran for good.
  std::exception_ptr failure;
  try {
    auto devices =
        owner(service)->controller().dispatch(IsolateFavoriteHttpDiscoveryAction{favorites, https});
    co_await registerAll(service, std::move(devices));
  } catch (...) {
    failure = std::current_exception();
  }
  if (service.alive()) {
    service.setState(SetRunningFavoriteScanAction{false}.reduce(service.state()));
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> StartLegacyScan::reduce(ServiceRef<NearbyDevicesState> service) {
  if (!service.alive() || service.state().runningIps.contains(localIp)) co_return;
  // Marked before anything is awaited: a second scan of this address dispatched right after
  // this one finds it running.
  OrderedSet<QString> running = service.state().runningIps;
  running.insert(localIp);
  service.setState(SetRunningIpsAction{std::move(running)}.reduce(service.state()));
  std::exception_ptr failure;
  try {
    auto devices = owner(service)->controller().dispatch(
        IsolateInterfaceHttpDiscoveryAction{localIp, port, https});
    co_await registerAll(service, std::move(devices));
  } catch (...) {
    failure = std::current_exception();
  }
  if (service.alive()) {
    // The set is read again rather than reusing the one from the start: scans of other addresses
    // may have begun or ended meanwhile, and the old copy would undo their marks.
    OrderedSet<QString> remaining = service.state().runningIps;
    remaining.erase(localIp);
    service.setState(SetRunningIpsAction{std::move(remaining)}.reduce(service.state()));
  }
  if (failure) std::rethrow_exception(failure);
}

NearbyDevicesState SetRunningIpsAction::reduce(const NearbyDevicesState& state) const {
  return state.copyWith({.runningIps = runningIps});
}

NearbyDevicesState SetRunningFavoriteScanAction::reduce(const NearbyDevicesState& state) const {
  return state.copyWith({.runningFavoriteScan = running});
}

// Stores a device under its address and evicts old entries above the limit. A device without an
// address throws, as there is no key for it.
QCoro::Task<void> RegisterDeviceAction::reduce(ServiceRef<NearbyDevicesState> service) {
  if (!device.ip) throw std::invalid_argument("A nearby device needs an address");
  if (!service.alive()) co_return;
  // The hook may suspend, which is why the state is read only afterwards: nothing is awaited from
  // there to setState, so no other change is overwritten.
  if (const auto& hook = owner(service)->favorites().onDeviceRegistered) co_await hook(device);
  if (!service.alive()) co_return;
  const QString ip = *device.ip;
  const auto& isFavorite = owner(service)->favorites().isFavorite;
  // Copies of the state's maps share their entries: what follows copies a few blocks, not the
  // list.
  NearbyDevicesState next = service.state();
  next.devices.insertOrAssign(ip, std::move(device));
  // Erasing first moves the address to the end on insertion, which keeps lastHeard ordered from
  // longest unheard to latest.
  next.lastHeard.erase(ip);
  next.lastHeard.insertOrAssign(ip, QDateTime::currentMSecsSinceEpoch());
  // The longest unheard go first; favourites are passed over, and there are few of them.
  auto oldest = next.lastHeard.begin();
  // With one device too many and a favourite as the oldest, the second oldest is removed. If just
  // favourites and the new device are left, the walk reaches the end and the list stays above the
  // limit.
  while (next.devices.size() > NearbyDevicesService::kMaxDevices &&
         oldest != next.lastHeard.end()) {
    // The key is copied because the entry it lives in is erased below.
    const QString candidate = oldest->first;
    ++oldest;
    const Device* entry = next.devices.find(candidate);
    if (candidate == ip || (entry && isFavorite && isFavorite(*entry))) continue;
    next.devices.erase(candidate);
    next.lastHeard.erase(candidate);
    // Erasing may rebuild the map; start again from its first entry, past the favourites.
    oldest = next.lastHeard.begin();
  }
  service.setState(std::move(next));
}

// The first signaling method decides. Devices without one give an empty optional, and two such
// values compare as equal.
std::optional<QString> signalingServerOf(const Device& device) {
  for (const DiscoveryMethod& method : device.discoveryMethods) {
    if (const auto* signaling = std::get_if<SignalingDiscovery>(&method))
      return signaling->signalingServer;
  }
  return std::nullopt;
}

NearbyDevicesState RegisterSignalingDeviceAction::reduce(const NearbyDevicesState& state) const {
  auto signalingDevices = state.signalingDevices;
  OrderedSet<Device> group;
  if (const auto* existing = signalingDevices.find(device.fingerprint)) group = *existing;
  const std::optional<QString> server = signalingServerOf(device);
  for (const Device& entry : group) {
    // The same id on another server is a separate entry; an id announced again on the same server
    // replaces its old entry.
    if (entry.signalingId == device.signalingId && signalingServerOf(entry) == server) {
      // The copy keeps the argument valid while its element is erased, and the break leaves the
      // loop before its iterator is used again.
      group.erase(Device(entry));
      break;
    }
  }
  group.insert(device);
  signalingDevices.insertOrAssign(device.fingerprint, std::move(group));
  return state.copyWith({.signalingDevices = std::move(signalingDevices)});
}

NearbyDevicesState UnregisterSignalingDeviceAction::reduce(const NearbyDevicesState& state) const {
  OrderedMap<QString, OrderedSet<Device>> signalingDevices;
  for (const auto& [fingerprint, group] : state.signalingDevices) {
    OrderedSet<Device> kept;
    for (const Device& entry : group) {
      // Without a given server the id is removed from every server's entries.
      const bool listedThere = !signalingServer || signalingServerOf(entry) == signalingServer;
      if (entry.signalingId != signalingId || !listedThere) kept.insert(entry);
    }
    // A group that loses its last entry stays in the map as an empty set.
    signalingDevices.insertOrAssign(fingerprint, std::move(kept));
  }
  return state.copyWith({.signalingDevices = std::move(signalingDevices)});
}

QCoro::Task<void> startLegacySubnetScan(QPointer<NearbyDevicesService> service,
                                        ScanSettings settings, std::vector<QString> localIps) {
  if (!service) co_return;
  const int port = settings.port();
  const bool https = settings.https();
  service->dispatchAsync(StartMulticastScan{});
  std::vector<QCoro::Task<void>> scans;
  for (const QString& localIp : localIps) {
    StartLegacyScan scan{localIp, port, https};
    // Each scan is started here and awaited further down, so the addresses are scanned side by
    // side.
    scans.push_back(service->dispatchAsync(std::move(scan)));
  }
  std::exception_ptr failure;
  for (auto& scan : scans) {
    try {
      co_await std::move(scan);
    } catch (...) {
      // The first failure is kept and the remaining scans are still awaited, so one bad address
      // does not cut off the others.
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> startSmartScan(QPointer<NearbyDevicesService> service, ScanSettings settings) {
  if (!service) co_return;
  // Not awaited: the probes need not wait for the datagrams.
  service->dispatchAsync(StartMulticastScan{});
  const auto& favorites = service->favorites();
  const QList<FavoriteAddress> addresses =
      favorites.addresses ? favorites.addresses() : QList<FavoriteAddress>{};
  StartFavoriteScan favoriteScan{addresses, settings.https()};
  // The subnets wait for the favourites, and a failure here ends the smart scan before any subnet
  // is probed.
  co_await service->dispatchAsync(std::move(favoriteScan));
  if (!service) co_return;
  std::vector<QString> localIps = settings.localIps();
  // Of five local addresses the first three are scanned, so the order in the settings decides
  // which.
  if (localIps.size() > kSmartScanAddresses) localIps.resize(kSmartScanAddresses);
  if (localIps.empty()) co_return;
  // This dispatches the multicast announcement a second time, after the favourites are done.
  co_await startLegacySubnetScan(service, std::move(settings), std::move(localIps));
}

}  // namespace bryndle
