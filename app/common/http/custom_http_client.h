#pragma once

#include <QIODevice>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>

#include "common/http/http_client.h"

namespace bryndle {

// The workers' client. Every call fails with HttpException (status answers carry their
// status and body); `expectedFingerprint` pins the peer over HTTPS.
class CustomHttpClient {
 public:
  virtual ~CustomHttpClient() = default;

  // A GET; answers the body as text.
  virtual QCoro::Task<QString> get(QUrl url, HttpQuery query,
                                   std::optional<QString> expectedFingerprint) const = 0;

  // A POST of `body` as JSON, without query; answers the body as text.
  virtual QCoro::Task<QString> post(QUrl url, nlohmann::ordered_json body,
                                    std::optional<QString> expectedFingerprint) const = 0;

  // A POST whose body streams from `body`; its length is the "Content-Length" header, which
  // must be present. `onProgress` gets the ratio of bytes sent to that length each time the
  // connection reports progress. Completes once the peer has answered; the answer is not read.
  virtual QCoro::Task<void> postStream(QUrl url, HttpQuery query, HttpHeaders headers,
                                       std::unique_ptr<QIODevice> body,
                                       CustomCancelToken cancelToken,
                                       std::function<void(double)> onProgress,
                                       std::optional<QString> expectedFingerprint) const = 0;
};

class CustomHttpClientImpl final : public CustomHttpClient {
 public:
  explicit CustomHttpClientImpl(HttpClient client);

  // The workers' client factory: a client with the given time-out and identity, no interceptor.
  static std::shared_ptr<CustomHttpClient> create(std::chrono::milliseconds timeout,
                                                  const StoredSecurityContext& securityContext);

  QCoro::Task<QString> get(QUrl url, HttpQuery query,
                           std::optional<QString> expectedFingerprint) const override;
  QCoro::Task<QString> post(QUrl url, nlohmann::ordered_json body,
                            std::optional<QString> expectedFingerprint) const override;
  QCoro::Task<void> postStream(QUrl url, HttpQuery query, HttpHeaders headers,
                               std::unique_ptr<QIODevice> body, CustomCancelToken cancelToken,
                               std::function<void(double)> onProgress,
                               std::optional<QString> expectedFingerprint) const override;

 private:
  HttpClient client_;
};

// How a worker builds its clients; a plain function so that two factories compare.
using HttpClientFactory = std::shared_ptr<CustomHttpClient> (*)(std::chrono::milliseconds,
                                                                const StoredSecurityContext&);

}  // namespace bryndle
