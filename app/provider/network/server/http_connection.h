#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

#include "provider/network/server/http_limits.h"
#include "provider/network/server/incoming_request.h"
#include "provider/network/server/rate_floor.h"
#include "provider/network/server/request_parser.h"
#include "provider/network/server/server_socket.h"

namespace bryndle {

namespace detail {
struct Exchange;
}

// One accepted socket: parses its requests one after another (keep-alive), hands each to the
// request handler once its header is in, feeds the body as the handler asks for it, writes the
// answers and enforces the limits of http_limits.h, among them the floor a peer it waits for
// must keep to (RateFloor). Emits `closed` once, when the socket is gone; the owner then
// deletes it.
class HttpConnection : public QObject {
  Q_OBJECT
 public:
  using RequestHandler = std::function<void(IncomingRequest)>;

  // Takes ownership of the connected socket.
  HttpConnection(ServerSocket* socket, RequestHandler handler, HttpServerLimits limits = {},
                 QObject* parent = nullptr);
  ~HttpConnection() override;

  // Drops the connection at once; a handler that holds its request sees it gone.
  void abort();
  bool isClosed() const { return phase_ == Phase::closed; }

  // How readily the server may close this connection to make room for a new one.
  enum class Standing {
    unproven,  // no request of it has reached a handler: waiting, reading a header, refused
    idle,      // between requests, or closing after an answer
    // a request's handler waits for body bytes from the peer, or the rest of an answered body
    // is read
    awaitingPeer,
    busy,  // a request is being handled and waits for nothing from the peer
  };
  Standing standing() const;
  // What the peer sent of the header or body being read, per second that we waited for it.
  qint64 peerBytesPerSecond() const;

  // The request handles' side.
  void pullBody(detail::Exchange& exchange);
  void sendContinue(detail::Exchange& exchange);
  void writeHead(detail::Exchange& exchange, int status, const HttpHeaders& headers,
                 std::optional<qint64> contentLength);
  void writeBody(detail::Exchange& exchange, const QByteArray& bytes);
  // The whole answer at once: its head, its body and its end.
  void writeAnswer(detail::Exchange& exchange, int status, const HttpHeaders& headers,
                   const QByteArray& body);
  void endResponse(detail::Exchange& exchange);
  bool writeBufferFull() const;

 Q_SIGNALS:
  void closed();

 private:
  enum class Phase { header, handling, draining, lingering, closing, closed };
  enum class BodyStep { progressed, needMore, failed };

  void onReadyRead();
  void onBytesWritten();
  // Feeds what has arrived to the header parser; answers whether a request began (or was
  // refused).
  bool parseHeader();
  // Feeds body bytes to the parser, reading from the socket (about `wanted` bytes) when it
  // needs more.
  BodyStep parseBodyBytes(qint64 wanted = http_limits::kBodyChunkBytes);
  void startExchange();
  // An answer's head, the status line and the headers, with room for `bodyRoom` bytes of body
  // appended to it; sets what the answer means for the connection (closing after it).
  QByteArray answerHead(detail::Exchange& exchange, int status, const HttpHeaders& headers,
                        std::optional<qint64> contentLength, qsizetype bodyRoom = 0);
  void refuse(int status, const QByteArray& text);
  void refuseBrokenBody();
  void finishExchange();
  void drain();
  void lingerClose();
  void nextRequest();
  void scheduleParsing();
  void closeNow();
  // The floor's deadline, set to when the peer would fall below it.
  void armFloor();
  void onFloorDeadline();
  static qint64 now();
  qint64 bytesQueued() const;
  bool isCurrent(const detail::Exchange& exchange) const;

  ServerSocket* socket_;
  RequestHandler handler_;
  HttpServerLimits limits_;
  std::unique_ptr<RequestParser> parser_;
  QByteArray input_;  // bytes read from the socket and not yet parsed
  std::shared_ptr<detail::Exchange> exchange_;
  // An answered exchange whose handler may still read the rest of its short body.
  std::shared_ptr<detail::Exchange> drainingExchange_;
  std::optional<QString> clientFingerprint_;
  QString peerIp_;
  Phase phase_ = Phase::header;
  QTimer idleTimer_;
  RateFloor floor_;
  QTimer floorTimer_;
  qint64 bodyBytesParsed_ = 0;
  bool closeAfterAnswer_ = false;
  bool suppressBody_ = false;  // HEAD: the head of an answer only
  bool writeShutDown_ = false;
  bool parsingScheduled_ = false;
  int begunThisTurn_ = 0;  // requests begun since the last scheduled parsing
  int requestsBegun_ = 0;  // requests handed to the handler over the connection's life
};

}  // namespace bryndle
