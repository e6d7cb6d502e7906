#pragma once

#include <QIODevice>
#include <QUrl>

#include <chrono>
#include <memory>

#include <qcoro/qcorotask.h>

#include "common/http/http_client.h"

namespace bryndle {

class ClientTlsContext;
class KeptConnections;

// One request whose body streams from `body`. With `kept`, it rides an idle connection kept
// there for the same peer and fingerprint, or opens one and keeps it there after a clean
// answer that lets it stay open; without, its connection is its own and closed after the
// answer. A kept connection that turns out closed before the peer answers costs a second try
// on a new connection, when the body can start again from its first byte. The body is read in large
// chunks into one buffer that the connection sends (and, over HTTPS, encrypts) from, on the calling
// thread, and the next chunk is read only once the socket has taken the last one, so that the file
// moves at the speed of the link without being read ahead or copied on the way. Over HTTPS (with
// `tls`) the peer's certificate is checked against `request.expectedFingerprint` before any request
// byte leaves.
//
// Answers the peer's answer whatever its status; throws HttpException for a connection, TLS,
// time-out or cancel failure, and when the body ends early or cannot be read. An answer that
// comes while the body is still being sent ends the upload there. A token cancelled before the
// start is the caller's to refuse.
QCoro::Task<ClientResponse> sendStreamingRequest(
    std::shared_ptr<const ClientTlsContext> tls, std::chrono::milliseconds timeout,
    ClientRequest request, QUrl url, std::unique_ptr<QIODevice> body, qint64 contentLength,
    CustomCancelToken cancelToken, UploadProgressCallback onProgress,
    std::shared_ptr<KeptConnections> kept = nullptr);

}  // namespace bryndle
