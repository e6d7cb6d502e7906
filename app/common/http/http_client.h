#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "common/http/http_failure.h"
#include "common/model/stored_security_context.h"

namespace bryndle {

// The device's own TLS identity as the clients present it: PEM certificate and PEM key.
struct ClientCertificate {
  QString certificatePem;
  QString privateKeyPem;

  bool operator==(const ClientCertificate&) const = default;
};

// The certificate and key of the device's stored identity.
ClientCertificate clientCertificateOf(const StoredSecurityContext& securityContext);

// Query parameters and headers keep their order: peers read some of them positionally in logs,
// and the upload route's parameters are documented in order.
using HttpQuery = QList<std::pair<QString, QString>>;
using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// Answers from peers are short JSON texts: a device's description, `{}`, an error message.
inline constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
// A transfer request's answer holds a token for every file it accepted.
inline constexpr qint64 kMaxTransferAnswerBytes = 16 * 1024 * 1024;

// How the caller reads the answer; decides how the log interceptor writes the body.
enum class ResponseBodyKind { text, bytes, stream };

struct ClientRequest {
  QByteArray method = QByteArrayLiteral("GET");
  QUrl url;  // without query: the parameters come from `query`
  HttpQuery query;
  HttpHeaders headers;
  QByteArray body;  // the whole body of a request that does not stream one
  // Over HTTPS, the SHA-256 fingerprint the peer's certificate must have. Checked on the
  // connection the request really uses, before any byte of the request leaves.
  std::optional<QString> expectedFingerprint;
  ResponseBodyKind responseKind = ResponseBodyKind::text;
  // The longest answer body the caller takes; a longer one fails the request as soon as it
  // is seen, and what was read of it is let go.
  qint64 maxAnswerBytes = kMaxAnswerBytes;
  // Sent on a connection of its own and closed after the answer, instead of on the client's
  // kept connections: for requests to devices that may not be what they say (probes, register
  // answers), which should never leave a connection behind for a later request.
  bool ownConnection = false;
};

struct ClientResponse {
  int statusCode = 0;
  QByteArray body;
};

// Bytes of the body written so far, and the body's length.
using UploadProgressCallback = std::function<void(qint64 sent, qint64 total)>;

// A handle through which a running request is cancelled. Copies share one handle. A cancel
// that comes before the request has started is kept, and the request then fails at once.
class CustomCancelToken {
 public:
  CustomCancelToken();

  void cancel() const;
  bool isCancelled() const;

  // Used by the client: binds the running request's cancel operation, then releases it.
  void bind(std::function<void()> cancelOperation) const;
  void unbind() const;

 private:
  struct State {
    std::function<void()> operation;
    bool cancelled = false;
  };
  std::shared_ptr<State> state_;
};

// Hooks around every request of a client: called on the client's thread, in order.
class HttpInterceptor {
 public:
  virtual ~HttpInterceptor() = default;
  virtual void onRequest(const ClientRequest& request, const QUrl& url) = 0;
  virtual void onResponse(const ClientRequest& request, const QUrl& url,
                          const ClientResponse& response) = 0;
  virtual void onFailure(const ClientRequest& request, const QUrl& url,
                         const HttpException& failure) = 0;
};

// An HTTP/1.1 client to peers. It presents the device's certificate, takes any peer
// certificate without a certificate authority (the fingerprint check stands in for it), uses
// no proxy, follows no redirect, and bounds every request by its time-out. Any answer outside
// 200..299 fails with its status and body. A client belongs to the thread that created it;
// copies share its settings.
class HttpClient {
 public:
  // Throws std::invalid_argument when the certificate or the key cannot be read.
  HttpClient(std::chrono::milliseconds timeout, const ClientCertificate& certificate,
             std::shared_ptr<HttpInterceptor> interceptor = {});

  std::chrono::milliseconds timeout() const;

  // Sends the request with `request.body` as its whole body (none for a GET). Throws
  // HttpException on every failure.
  QCoro::Task<ClientResponse> send(ClientRequest request) const;

  // Sends the request with a body streamed from `body` (an open device, read only as fast as
  // the connection takes it), announced by a Content-Length of `contentLength`. Progress comes
  // from the connection; cancelling the token aborts the request.
  QCoro::Task<ClientResponse> sendStream(ClientRequest request, std::unique_ptr<QIODevice> body,
                                         qint64 contentLength, CustomCancelToken cancelToken,
                                         UploadProgressCallback onProgress) const;

  struct Settings;

 private:
  std::shared_ptr<const Settings> settings_;
};

// The clients' time-outs: the long client's is practically unbounded, so that no upload is cut
// off whatever its size.
inline constexpr std::chrono::milliseconds kLongLivingTimeout = std::chrono::hours(24 * 30);

HttpClient createHttpClient(std::chrono::milliseconds timeout, const ClientCertificate& certificate,
                            std::shared_ptr<HttpInterceptor> interceptor = {});
HttpClient createHttpClient(std::chrono::milliseconds timeout,
                            const StoredSecurityContext& securityContext,
                            std::shared_ptr<HttpInterceptor> interceptor = {});

// The URL with the values that must never reach a log (the "pin" and "token" parameters)
// taken out.
QUrl urlWithoutSecrets(const QUrl& url);

}  // namespace bryndle
