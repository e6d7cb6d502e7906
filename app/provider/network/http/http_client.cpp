#include "provider/network/http/http_client.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <stdexcept>

#include "core/answer_channel.h"
#include "provider/network/http/certificate_pinning.h"
#include "provider/network/http/kept_connections.h"
#include "provider/network/http/request_deadline.h"
#include "provider/network/http/streaming_request.h"

namespace bryndle {

struct HttpClient::Settings {
  std::chrono::milliseconds timeout;
  QSslConfiguration ssl;
  std::shared_ptr<HttpInterceptor> interceptor;
  std::shared_ptr<QNetworkAccessManager> manager;
  // The idle connections of streamed requests, kept for the next one to the same peer.
  std::shared_ptr<KeptConnections> keptConnections;
};

namespace {

// Requests that expect a fingerprint run on connections of their own, one pool per expected
// fingerprint: the manager keys its kept-alive connections by the peer verify name too, so a
// connection opened (and checked) for one expectation is never reused for another one, or
// for a request that checked nothing. With VerifyNone the name is not otherwise used, and
// server name indication is switched off.
QString connectionPoolName(const QString& fingerprint) {
  return QStringLiteral("fingerprint-") + fingerprint;
}

QUrl withQuery(const QUrl& url, const HttpQuery& query) {
  if (query.isEmpty()) return url;
  QByteArray encoded;
  for (const auto& [key, value] : query) {
    if (!encoded.isEmpty()) encoded += '&';
    encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
  }
  QUrl result = url;
  result.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
  return result;
}

QSslConfiguration buildSslConfiguration(const ClientCertificate& certificate) {
  const QSslCertificate local(certificate.certificatePem.toUtf8(), QSsl::Pem);
  if (local.isNull())
    throw std::invalid_argument("The client certificate is not a PEM certificate");
  const QSslKey key(certificate.privateKeyPem.toUtf8(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
  if (key.isNull()) throw std::invalid_argument("The client key is not a PEM RSA private key");

  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.setLocalCertificate(local);
  ssl.setPrivateKey(key);
  ssl.setProtocol(QSsl::TlsV1_2OrLater);
  ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
  ssl.setSslOption(QSsl::SslOptionDisableServerNameIndication, true);
  // Only HTTP/1.1 is offered: the peers' servers speak nothing else.
  ssl.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
  return ssl;
}

struct ReplyDisposer {
  void operator()(QNetworkReply* reply) const {
    if (!reply->isFinished()) reply->abort();
    reply->deleteLater();
  }
};
using ReplyPointer = std::unique_ptr<QNetworkReply, ReplyDisposer>;

// What the watchers of one reply learned; shared with their handlers.
struct Watch {
  std::optional<QString> expectedFingerprint;
  qint64 maxAnswerBytes = kMaxAnswerBytes;
  QByteArray body;  // the answer's body as it arrives
  bool peerChecked = false;
  bool fingerprintMismatch = false;
  bool tooLarge = false;
  bool timedOut = false;
  bool cancelled = false;
};

// Takes what arrived of the answer; stops the request once it is longer than the caller takes,
// or once it announces that it will be.
void readArrived(QNetworkReply* reply, Watch& watch) {
  if (watch.tooLarge) return;
  const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
  if (watch.body.size() + reply->bytesAvailable() > watch.maxAnswerBytes ||
      (announced.isValid() && announced.toLongLong() > watch.maxAnswerBytes)) {
    watch.tooLarge = true;
    watch.body = QByteArray();
    if (!reply->isFinished()) reply->abort();
    return;
  }
  watch.body += reply->readAll();
}

// Checks the peer of the connection that carries `reply`; aborts the reply on a mismatch.
// Aborting inside `encrypted` stops the request before any of its bytes are written.
void checkPeer(QNetworkReply* reply, Watch& watch) {
  if (!watch.expectedFingerprint || watch.fingerprintMismatch) return;
  if (peerMatchesFingerprint(reply->sslConfiguration().peerCertificate(),
                             watch.expectedFingerprint)) {
    watch.peerChecked = true;
    return;
  }
  watch.fingerprintMismatch = true;
  if (!reply->isFinished()) reply->abort();
}

bool isTransportError(QNetworkReply::NetworkError error) {
  return error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
}

QString bodyPreview(const QByteArray& body) {
  constexpr qsizetype kLongestPreview = 500;
  QString text = QString::fromUtf8(body.left(kLongestPreview));
  if (body.size() > kLongestPreview) text += QStringLiteral("...");
  return text;
}

ClientResponse checkedStatus(ClientResponse response) {
  if (response.statusCode < 200 || response.statusCode > 299) {
    QString text = QStringLiteral("The peer answered with status %1").arg(response.statusCode);
    if (!response.body.isEmpty()) text += QStringLiteral(": ") + bodyPreview(response.body);
    throw HttpException(HttpFailureKind::status, text, response.statusCode, response.body);
  }
  return response;
}

ClientResponse readOutcome(QNetworkReply* reply, Watch& watch, const QUrl& url) {
  if (watch.fingerprintMismatch) throw fingerprintMismatchFailure();
  if (watch.tooLarge) {
    throw HttpException(HttpFailureKind::connection,
                        QStringLiteral("The peer's answer is longer than %1 bytes").arg(watch.maxAnswerBytes));
  }
  if (watch.timedOut) throw timedOutFailure();
  if (watch.cancelled) throw cancelledFailure();

  const QNetworkReply::NetworkError error = reply->error();
  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (isTransportError(error) || !statusAttribute.isValid()) {
    // Qt's texts may quote the URL, whose query can hold a PIN or a token.
    QString text = reply->errorString();
    text.replace(url.toString(), urlWithoutSecrets(url).toString());
    text.replace(url.toString(QUrl::FullyEncoded), urlWithoutSecrets(url).toString());
    const auto kind = error == QNetworkReply::SslHandshakeFailedError ? HttpFailureKind::tls
                                                                      : HttpFailureKind::connection;
    throw HttpException(kind, text.isEmpty() ? QStringLiteral("The request failed") : text);
  }

  readArrived(reply, watch);
  if (watch.tooLarge) return readOutcome(reply, watch, url);
  return checkedStatus(ClientResponse{statusAttribute.toInt(), std::exchange(watch.body, QByteArray())});
}

// A request whose whole body is in memory, on the thread's manager and its kept-alive
// connections.
QCoro::Task<ClientResponse> perform(std::shared_ptr<const HttpClient::Settings> settings,
                                    ClientRequest request, QUrl url, CustomCancelToken cancelToken) {
  auto watch = std::make_shared<Watch>();
  watch->maxAnswerBytes = request.maxAnswerBytes;
  const bool https = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  if (https && request.expectedFingerprint && !request.expectedFingerprint->isEmpty()) {
    watch->expectedFingerprint = request.expectedFingerprint;
  }

  QNetworkRequest networkRequest(url);
  networkRequest.setSslConfiguration(settings->ssl);
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                              QNetworkRequest::ManualRedirectPolicy);
  networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                              QNetworkRequest::AlwaysNetwork);
  networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  if (watch->expectedFingerprint) {
    networkRequest.setPeerVerifyName(connectionPoolName(*watch->expectedFingerprint));
  }
  for (const auto& [name, value] : request.headers) networkRequest.setRawHeader(name, value);
  // Without a type Qt would pick a form encoding (and warn); a body is opaque bytes unless the
  // caller says otherwise.
  if (request.method != "GET" && !networkRequest.hasRawHeader("Content-Type")) {
    networkRequest.setRawHeader("Content-Type", "application/octet-stream");
  }

  QNetworkAccessManager& manager = *settings->manager;
  ReplyPointer reply;
  if (request.method == "GET" && request.body.isEmpty()) {
    reply.reset(manager.get(networkRequest));
  } else if (request.method == "POST") {
    reply.reset(manager.post(networkRequest, request.body));
  } else {
    reply.reset(manager.sendCustomRequest(networkRequest, request.method, request.body));
  }
  QNetworkReply* const raw = reply.get();

  // Declared after the reply, so that its connections end before the reply is let go.
  auto watchers = std::make_unique<QObject>();
  AnswerChannel<bool> finished;
  QObject::connect(raw, &QNetworkReply::encrypted, watchers.get(),
                   [raw, watch] { checkPeer(raw, *watch); });
  // A reply on a kept-alive connection sees no handshake; its pool was checked when the
  // connection opened, and this confirms the peer once more as soon as the answer starts.
  QObject::connect(raw, &QNetworkReply::metaDataChanged, watchers.get(), [raw, watch] {
    if (!watch->peerChecked) checkPeer(raw, *watch);
    readArrived(raw, *watch);
  });
  QObject::connect(raw, &QNetworkReply::readyRead, watchers.get(), [raw, watch] { readArrived(raw, *watch); });
  // The caller resumes in a later turn of the event loop, never inside Qt's signal emission.
  QObject::connect(raw, &QNetworkReply::finished, watchers.get(),
                   [finished]() mutable { finished.resolve(true); });
  armRequestDeadline(*new QTimer(watchers.get()), QDeadlineTimer(settings->timeout), [raw, watch] {
    watch->timedOut = true;
    if (!raw->isFinished()) raw->abort();
  });
  cancelToken.bind([weak = QPointer<QNetworkReply>(raw), watch] {
    if (!weak || weak->isFinished()) return;
    watch->cancelled = true;
    weak->abort();
  });

  if (!raw->isFinished()) co_await finished.wait();
  cancelToken.unbind();
  watchers.reset();

  if (watch->expectedFingerprint && !watch->peerChecked && !watch->fingerprintMismatch &&
      !watch->timedOut && !watch->cancelled &&
      raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
    checkPeer(raw, *watch);
  }
  co_return readOutcome(raw, *watch, url);
}

QCoro::Task<ClientResponse> run(std::shared_ptr<const HttpClient::Settings> settings,
                              ClientRequest request, std::unique_ptr<QIODevice> body,
                              qint64 contentLength, CustomCancelToken cancelToken,
                              UploadProgressCallback onProgress) {
  if (QThread::currentThread() != settings->manager->thread()) {
    throw std::logic_error("An HTTP client was used outside the thread that created it");
  }
  if (body && !body->isSequential() && body->size() - body->pos() != contentLength) {
    throw std::invalid_argument(QStringLiteral("The body has %1 bytes, its Content-Length says %2")
                                    .arg(body->size() - body->pos())
                                    .arg(contentLength)
                                    .toStdString());
  }
  const QUrl url = withQuery(request.url, request.query);
  const std::shared_ptr<HttpInterceptor> interceptor = settings->interceptor;
  if (interceptor) interceptor->onRequest(request, url);
  try {
    if (cancelToken.isCancelled()) throw cancelledFailure();
    ClientResponse response;
    if (body) {
      // Streamed on a connection of its own: the manager would hand the body to its own thread
      // in small pieces, one round trip each, which caps an upload far below the link's speed.
      auto streaming = sendStreamingRequest(settings->ssl, settings->timeout, request, url,
                                            std::move(body), contentLength, cancelToken,
                                            std::move(onProgress), settings->keptConnections);
      response = checkedStatus(co_await std::move(streaming));
    } else {
      auto performing = perform(settings, request, url, cancelToken);
      response = co_await std::move(performing);
    }
    if (interceptor) interceptor->onResponse(request, url, response);
    co_return response;
  } catch (const HttpException& failure) {
    if (interceptor) interceptor->onFailure(request, url, failure);
    throw;
  }
}

}  // namespace

CustomCancelToken::CustomCancelToken() : state_(std::make_shared<State>()) {}

void CustomCancelToken::cancel() const {
  state_->cancelled = true;
  if (auto operation = std::exchange(state_->operation, nullptr)) operation();
}

bool CustomCancelToken::isCancelled() const { return state_->cancelled; }

void CustomCancelToken::bind(std::function<void()> cancelOperation) const {
  state_->operation = std::move(cancelOperation);
}

void CustomCancelToken::unbind() const { state_->operation = nullptr; }

std::shared_ptr<QNetworkAccessManager> threadNetworkAccessManager() {
  thread_local std::weak_ptr<QNetworkAccessManager> current;
  if (auto manager = current.lock()) return manager;
  auto* created = new QNetworkAccessManager;
  created->setProxy(QNetworkProxy::NoProxy);
  created->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  // The last owner may let go from inside one of the manager's own signals.
  std::shared_ptr<QNetworkAccessManager> manager(
      created, [](QNetworkAccessManager* manager) { manager->deleteLater(); });
  current = manager;
  return manager;
}

HttpClient::HttpClient(std::chrono::milliseconds timeout, const ClientCertificate& certificate,
                       std::shared_ptr<HttpInterceptor> interceptor)
    : settings_(std::make_shared<const Settings>(
          Settings{timeout, buildSslConfiguration(certificate), std::move(interceptor),
                   threadNetworkAccessManager(), std::make_shared<KeptConnections>()})) {}

std::chrono::milliseconds HttpClient::timeout() const { return settings_->timeout; }

QCoro::Task<ClientResponse> HttpClient::send(ClientRequest request) const {
  return run(settings_, std::move(request), nullptr, 0, CustomCancelToken(), nullptr);
}

QCoro::Task<ClientResponse> HttpClient::sendStream(ClientRequest request,
                                                 std::unique_ptr<QIODevice> body,
                                                 qint64 contentLength,
                                                 CustomCancelToken cancelToken,
                                                 UploadProgressCallback onProgress) const {
  if (!body) throw std::invalid_argument("A streamed request needs a body");
  return run(settings_, std::move(request), std::move(body), contentLength, std::move(cancelToken),
             std::move(onProgress));
}

HttpClient createHttpClient(std::chrono::milliseconds timeout, const ClientCertificate& certificate,
                            std::shared_ptr<HttpInterceptor> interceptor) {
  return HttpClient(timeout, certificate, std::move(interceptor));
}

HttpClient createHttpClient(std::chrono::milliseconds timeout,
                            const StoredSecurityContext& securityContext,
                            std::shared_ptr<HttpInterceptor> interceptor) {
  return HttpClient(timeout, clientCertificateOf(securityContext), std::move(interceptor));
}

ClientCertificate clientCertificateOf(const StoredSecurityContext& securityContext) {
  return {securityContext.certificate, securityContext.privateKey};
}

QUrl urlWithoutSecrets(const QUrl& url) {
  if (!url.hasQuery()) return url;
  QUrlQuery query(url);
  query.removeAllQueryItems(QStringLiteral("pin"));
  query.removeAllQueryItems(QStringLiteral("token"));
  QUrl result = url;
  if (query.isEmpty()) {
    result.setQuery(QString());
  } else {
    result.setQuery(query);
  }
  return result;
}

}  // namespace bryndle
