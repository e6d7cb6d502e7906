#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>

#include <qcoro/qcorotask.h>

#include "common/model/device_info_result.h"
#include "common/model/stored_security_context.h"
#include "core/service.h"
#include "core/stream.h"
#include "provider/network/signaling_state.h"

namespace bryndle {

namespace signalling_bridge {
class NativeLib;
}
class NearbyDevicesService;
class OfferPresenter;
class PersistenceService;
class WebRTCReceiveService;

// Used while nothing is stored: one public signalling server and one public STUN server.
QString defaultSignalingServer();
QString defaultStunServer();

// The configured servers, or the defaults where nothing is stored; no connection yet.
SignalingState initialSignalingState(const PersistenceService& persistence);

// What a connection reads of this device when it starts.
struct SignalingSources {
  std::function<QString()> alias;
  std::function<DeviceInfoResult()> deviceInfo;
  std::function<StoredSecurityContext()> securityContext;
};

// The connections to the signalling servers (signalingProvider). Each configured server gets
// one connection, opened once and not reopened when it ends; the clients it reports join the
// nearby devices with that server, and every offer it forwards is accepted and shown.
class SignalingService : public Service<SignalingState> {
 public:
  // At most this many offers are kept with their pages; a newer one drops the oldest.
  static constexpr std::size_t kMaxOffers = 8;

  SignalingService(std::shared_ptr<signalling_bridge::NativeLib> nativeLib, SignalingState initial,
                   SignalingSources sources, QPointer<NearbyDevicesService> nearbyDevices,
                   std::shared_ptr<OfferPresenter> offerPresenter, QObject* parent = nullptr);
  // Closes every connection that is still open.
  ~SignalingService() override;

  // SetupSignalingConnection: one connection per configured server, in list order, each
  // running without being waited for. Only the first call opens them: later home pages run
  // the post-start sequence again.
  void setupSignalingConnection();

  // The life of one connection to `server`; it ends when the connection ends. A failure to
  // open it is thrown; one bad message is logged and skipped.
  QCoro::Task<void> runConnection(QString server);

  // Stops reading `server`'s connection: the library closes it and the entry goes.
  void closeConnection(const QString& server);

  // The offers kept, oldest first.
  const std::deque<std::unique_ptr<WebRTCReceiveService>>& offers() const { return offers_; }

 private:
  QCoro::Task<void> handleMessage(
      QString server, signalling_bridge::WsServerMessage message,
      std::shared_ptr<std::optional<signalling_bridge::SkSignalingConnection>> connection);
  QCoro::Task<void> receiveOffer(QString server, signalling_bridge::WsServerSdpMessage offer,
                                 signalling_bridge::SkSignalingConnection connection);

  std::shared_ptr<signalling_bridge::NativeLib> nativeLib_;
  SignalingSources sources_;
  QPointer<NearbyDevicesService> nearbyDevices_;
  std::shared_ptr<OfferPresenter> offerPresenter_;
  bool setUp_ = false;
  // The message stream of each running connection, to cancel it.
  std::map<QString, Stream<signalling_bridge::WsServerMessage>> streams_;
  std::deque<std::unique_ptr<WebRTCReceiveService>> offers_;
};

// Stores a connection's handle under its server's URL, replacing an earlier one.
struct SetConnectionAction {
  QString server;
  signalling_bridge::SkSignalingConnection connection;
  SignalingState reduce(const SignalingState& state) const;
};

// Removes the server's entry; the others keep their order.
struct RemoveConnectionAction {
  QString server;
  SignalingState reduce(const SignalingState& state) const;
};

}  // namespace bryndle
