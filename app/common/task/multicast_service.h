#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/isolate/isolate_container.h"
#include "common/isolate/isolate_kinds.h"
#include "common/model/device.h"
#include "common/model/dto/register_dto.h"
#include "common/util/log_throttle.h"
#include "common/util/network_interfaces.h"
#include "common/util/rate_limit.h"
#include "core/answer_channel.h"
#include "core/stream.h"

class QUdpSocket;

namespace bryndle {

// The multicast worker's listener, announcer and answerer. It reads the worker's current state
// at each use; a binding keeps the state it began with until the next restart.
class MulticastService : public QObject {
 public:
  // Datagrams above this size are dropped unread: an announcement is a few hundred bytes.
  static constexpr qint64 kMaxDatagramBytes = 16 * 1024;
  // Answers to announcements running at once; announcements beyond it go unanswered, so that
  // a flood of datagrams cannot open connections without end.
  static constexpr int kMaxAnswersInFlight = 16;
  static constexpr int kRebindPauseMs = 500;
  // Datagrams that cannot be read are reported once per this interval, with a count.
  static constexpr qint64 kDroppedReportIntervalMs = 10'000;
  // Devices heard that are passed on (and answered): this many at once, then this many per
  // second. What exceeds it is dropped unanswered and counted in the log once per
  // kDroppedReportIntervalMs, so that a flood of announcements from many addresses costs the
  // program no more than the rate.
  static constexpr int kHeardBurst = 100;
  static constexpr int kHeardPerSecond = 100;
  // Datagrams read in one go; the socket reports the rest at the next turn of the loop.
  static constexpr int kDatagramsPerRead = 256;

  explicit MulticastService(IsolateContainer& container);
  // `clock` (milliseconds, monotonic) times the rate of devices heard and the log reports.
  MulticastService(IsolateContainer& container,
                   std::shared_ptr<const NetworkInterfaceLister> interfaces,
                   LogThrottle::Clock clock = LogThrottle::steadyClock());
  ~MulticastService() override;

  // Every device heard, for the life of the worker. A second call yields nothing.
  Stream<Device> startListener();
  // Three waves on every interface, 100, 600 and 2600 ms after the call.
  QCoro::Task<void> sendAnnouncement();
  // Closes the binding's sockets; the listener binds again 500 ms later with the state then
  // current. Throws while a restart is already under way.
  void restartListener();

  bool isListening() const { return listening_; }
  int answersInFlight() const { return answersInFlight_; }

 private:
  struct SocketResult {
    std::unique_ptr<QUdpSocket> socket;
    NetworkInterface networkInterface;
  };
  struct Binding;

  std::vector<SocketResult> getSockets(const std::optional<QStringList>& networkBlacklist,
                                       const QString& multicastGroup,
                                       const std::optional<QStringList>& networkWhitelist,
                                       std::optional<int> port) const;
  QByteArray getMulticastDto(bool announcement) const;
  RegisterDto getRegisterDto() const;
  void sendToGroup(std::vector<SocketResult>& sockets, const QByteArray& datagram) const;

  static QCoro::Task<void> listen(QPointer<MulticastService> self, StreamController<Device> output);
  void readPending(QUdpSocket* socket, const std::shared_ptr<Binding>& binding,
                   StreamController<Device> output);
  QCoro::Task<void> answerAnnouncement(Device device);

  IsolateContainer& container_;
  std::shared_ptr<const NetworkInterfaceLister> interfaces_;
  std::optional<AnswerChannel<bool>> restart_;
  bool listening_ = false;
  int answersInFlight_ = 0;
  void dropOverRate();
  void reportOverRate();
  bool logOverRate();  // false when nothing was dropped since the last report

  LogThrottle droppedDatagrams_;
  RateLimit heardRate_;
  qint64 overRate_ = 0;  // dropped over the rate since the last report
  bool overRateReportDue_ = false;
};

IsolateTaskHandler<MulticastDiscoveryResult, MulticastDiscoveryMessage> multicastDiscoveryHandler();
// Starts the listener and posts every device heard to the main thread, one message each.
IsolateInitStep<MulticastDiscoveryResult> multicastDiscoveryInit();

}  // namespace bryndle
