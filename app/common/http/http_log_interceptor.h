#pragma once

#include <QString>

#include <functional>

#include "common/http/http_client.h"

namespace bryndle {

// Writes the traffic of the main thread's long client to the HTTP log, with the PIN and the
// tokens left out: URLs lose their "pin" and "token" parameters, and the answer to a transfer
// request (it carries the upload tokens) is written as its length only.
class HttpLogInterceptor final : public HttpInterceptor {
 public:
  // `addLog` receives each line; it is the HTTP log service's addLog.
  explicit HttpLogInterceptor(std::function<void(const QString&)> addLog);

  void onRequest(const ClientRequest& request, const QUrl& url) override;
  void onResponse(const ClientRequest& request, const QUrl& url,
                  const ClientResponse& response) override;
  void onFailure(const ClientRequest& request, const QUrl& url,
                 const HttpException& failure) override;

 private:
  std::function<void(const QString&)> addLog_;
};

}  // namespace bryndle
