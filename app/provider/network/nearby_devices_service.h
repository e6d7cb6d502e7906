#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/model/device.h"
#include "core/service.h"
#include "model/nearby_devices_state.h"

namespace bryndle {

class DiscoveryLogger;
class FavoritesService;
class IsolateController;

// An address and port to probe for a stored favourite.
using FavoriteAddress = std::pair<QString, int>;

// What discovery needs of the favourites: their addresses, a hook that gives a favourite
// whose alias the user did not choose the alias its device reports, on every registration of
// that device (a failing hook fails the registration), and whether a device is a favourite
// heard at its stored address, which the bound on nearby devices never drops.
struct NearbyFavorites {
  std::function<QList<FavoriteAddress>()> addresses;
  std::function<QCoro::Task<void>(Device)> onDeviceRegistered;
  std::function<bool(const Device&)> isFavorite{};
};

// The hook over the favourites service: a favourite whose alias the user did not choose takes
// the alias that its device reports.
NearbyFavorites nearbyFavoritesOf(FavoritesService& favorites);

// The list of devices found on the network (provider nearbyDevicesProvider). Scans run on the
// workers; what they report is registered here on the main thread.
class NearbyDevicesService : public Service<NearbyDevicesState> {
 public:
  // Devices kept from the local network. Past it, registering a new device drops the one not
  // heard from for the longest time; favourites at their stored address are never dropped, so
  // the list holds at most this many plus the favourites.
  static constexpr std::size_t kMaxDevices = 1'000;
  // The multicast listener registers at most this many devices, or for at most this long, in
  // one turn of the event loop before it lets the loop run again.
  static constexpr int kRegistrationsPerSlice = 32;
  static constexpr qint64 kSliceMs = 2;

  NearbyDevicesService(IsolateController& controller, DiscoveryLogger& discoveryLogger,
                       NearbyFavorites favorites, QObject* parent = nullptr);

  IsolateController& controller() const { return controller_; }
  DiscoveryLogger& discoveryLogger() const { return discoveryLogger_; }
  const NearbyFavorites& favorites() const { return favorites_; }
  // Whether a multicast listener runs; a second one would register every device twice.
  bool multicastListening() const { return multicastListening_; }
  void setMulticastListening(bool listening) { multicastListening_ = listening; }

  using Service::dispatch;
  using Service::dispatchAsync;

 private:
  IsolateController& controller_;
  DiscoveryLogger& discoveryLogger_;
  NearbyFavorites favorites_;
  bool multicastListening_ = false;
};

struct ClearFoundDevicesAction {
  NearbyDevicesState reduce(const NearbyDevicesState& state) const;
};

// Asks the multicast worker for an announcement; throws while the workers are not set up.
struct StartMulticastScan {
  QCoro::Task<void> reduce(ServiceRef<NearbyDevicesState> service);
};

// Registers every device that the multicast worker reports, for the life of the application,
// in slices (NearbyDevicesService::kRegistrationsPerSlice, kSliceMs) between which the event
// loop runs. One listener runs at a time: while one runs, dispatching another does nothing.
struct StartMulticastListener {
  QCoro::Task<void> reduce(ServiceRef<NearbyDevicesState> service);
};

// Probes the favourites; `runningFavoriteScan` is set while it runs and cleared when it ends,
// also when it fails.
struct StartFavoriteScan {
  QList<FavoriteAddress> favorites;
  bool https = false;
  QCoro::Task<void> reduce(ServiceRef<NearbyDevicesState> service);
};

// Scans the /24 of one local address unless a scan of it runs already; the address is in
// `runningIps` while it runs and leaves it when the scan ends, also when it fails.
struct StartLegacyScan {
  QString localIp;
  int port = 0;
  bool https = false;
  QCoro::Task<void> reduce(ServiceRef<NearbyDevicesState> service);
};

struct SetRunningIpsAction {
  OrderedSet<QString> runningIps;
  NearbyDevicesState reduce(const NearbyDevicesState& state) const;
};

struct SetRunningFavoriteScanAction {
  bool running = true;
  NearbyDevicesState reduce(const NearbyDevicesState& state) const;
};

// Stores the device under its address, replacing what was there, after the favourites hook;
// the device counts as heard now. Past NearbyDevicesService::kMaxDevices the longest unheard
// device that is not a favourite is dropped.
struct RegisterDeviceAction {
  Device device;
  QCoro::Task<void> reduce(ServiceRef<NearbyDevicesState> service);
};

// The signalling server that listed a device (its first SignalingDiscovery), if any.
std::optional<QString> signalingServerOf(const Device& device);

// Replaces the entry that the same server listed under the same signalling id. Two servers
// may report one id (one server configured under two URLs, or a server that copies another's
// ids): each keeps its own entry, so that one server's report never changes another's.
struct RegisterSignalingDeviceAction {
  Device device;
  NearbyDevicesState reduce(const NearbyDevicesState& state) const;
};

// Removes the devices with that signalling id; with a server, only those that server listed.
struct UnregisterSignalingDeviceAction {
  QString signalingId;
  std::optional<QString> signalingServer{};
  NearbyDevicesState reduce(const NearbyDevicesState& state) const;
};

// The settings and addresses that the global scans read when they run.
struct ScanSettings {
  std::function<int()> port;
  std::function<bool()> https;
  std::function<std::vector<QString>()> localIps;  // best first
};

// Announcement, favourites probe, then the subnets of up to three local addresses.
QCoro::Task<void> startSmartScan(QPointer<NearbyDevicesService> service, ScanSettings settings);

// Announcement, then one subnet scan per address, all at once.
QCoro::Task<void> startLegacySubnetScan(QPointer<NearbyDevicesService> service,
                                        ScanSettings settings, std::vector<QString> localIps);

}  // namespace bryndle
