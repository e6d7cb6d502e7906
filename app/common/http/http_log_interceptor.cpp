/*
 * Turns the hooks of a client into lines of text and hands each to addLog. Request and response
 * lines pass the URL through safeUrl first, since the hooks receive it with its full query.
 */
#include "common/http/http_log_interceptor.h"

#include "common/api_route.h"

namespace bryndle {
namespace {

QString lengthText(qsizetype length) { return QStringLiteral("<%1 bytes>").arg(length); }

QString bodyText(const ClientRequest& request, const QUrl& url, const ClientResponse& response) {
  // Tested before the response kind, because a transfer request's answer may be marked as text and
  // would then be written out with its tokens.
  if (isTransferRequestPath(url.path())) return lengthText(response.body.size());
  switch (request.responseKind) {
    case ResponseBodyKind::text:
      return QString::fromUtf8(response.body);
    case ResponseBodyKind::bytes:
      return lengthText(response.body.size());
    case ResponseBodyKind::stream:
      return QStringLiteral("<stream>");
  }
  return QStringLiteral("null");
}

QString safeUrl(const QUrl& url) { return urlWithoutSecrets(url).toString(); }

}  // namespace

HttpLogInterceptor::HttpLogInterceptor(std::function<void(const QString&)> addLog)
    : addLog_(std::move(addLog)) {}

void HttpLogInterceptor::onRequest(const ClientRequest& request, const QUrl& url) {
  addLog_(
      QStringLiteral("HTTP Request: %1 %2").arg(QString::fromLatin1(request.method), safeUrl(url)));
}

void HttpLogInterceptor::onResponse(const ClientRequest& request, const QUrl& url,
                                    const ClientResponse& response) {
  // One arg call with all the strings fills the places in a single pass, so a "%20" in the URL or
  // a "%1" in the body is not taken for a place marker.
  addLog_(QStringLiteral("HTTP Response: %1 %2 returned %3 with body: %4")
              .arg(QString::fromLatin1(request.method), safeUrl(url),
                   QString::number(response.statusCode), bodyText(request, url, response)));
}

void HttpLogInterceptor::onFailure(const ClientRequest&, const QUrl&,
                                   const HttpException& failure) {
  addLog_(failure.message());
}

}  // namespace bryndle
