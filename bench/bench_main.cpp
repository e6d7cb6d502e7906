// bryndle_bench send [MiB]: one file over HTTPS on loopback, from an upload worker to a
// receiving server in the same process (the server on the main thread, the sender on its own
// worker thread, as two running copies would split the work), and prints MB/s and peak RSS.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

#include <qcoro/qcorotask.h>

#include "common/isolate/sync_state.h"
#include "provider/isolate/isolate_actions.h"
#include "provider/isolate/isolate_controller.h"
#include "provider/network/server/http_server.h"
#include "provider/network/server/simple_server_route_builder.h"
#include "provider/security_context.h"

using namespace bryndle;

namespace {

// The figure is the high-water mark of the whole process, which Linux gives in KiB, so it covers
// the sender, the receiver and the writing of the payload together.
long peakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

QCoro::Task<int> runSend(qint64 mebibytes) {
  const StoredSecurityContext receiverIdentity = generateSecurityContext();
  // The upload handler holds its own reference to the counter, so both the handler and the final
  // report reach the same number.
  auto received = std::make_shared<qint64>(0);
  SimpleServerRouteBuilder routes;
  routes.post(QStringLiteral("/api/skiffra/v2/upload"),
              [received](IncomingRequest request) -> QCoro::Task<void> {
                while (auto chunk = co_await request.readChunk()) *received += chunk->size();
                request.respondJson(200);
              });
  HttpServer server(std::move(routes));
  // Port 0 lets the system pick a free port, so the target below must read server.port() after
  // this call.
  server.listen(0, ServerTlsMaterial{receiverIdentity.privateKey.toUtf8(),
                                     receiverIdentity.certificate.toUtf8()});

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("payload.bin"));
  {
    // The inner scope closes the file, which flushes QFile's buffer, before the upload opens it by
    // path.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) co_return 1;
    const QByteArray block(1024 * 1024, 'x');
    for (qint64 i = 0; i < mebibytes; ++i) file.write(block);
  }
  // The payload is counted in MiB but the speed in units of 1e6 bytes: 1024 MiB is 1073741824
  // bytes, so a run of 2 s prints 536.9 MB/s.
  const qint64 size = mebibytes * 1024 * 1024;

  SyncState state;
  state.httpClientFactory = &CustomHttpClientImpl::create;
  state.securityContext = generateSecurityContext();
  state.discoveryTimeout = 500;
  IsolateController controller(state);
  co_await controller.setUpIsolates({});

  Device target;
  target.ip = QStringLiteral("127.0.0.1");
  target.version = QStringLiteral("2.1");
  target.port = server.port();
  target.https = true;
  // The target carries the hash of the certificate that the server was started with, so the two
  // must come from the same generated identity.
  target.fingerprint = receiverIdentity.certificateHash;

  QElapsedTimer timer;
  timer.start();
  auto result = controller.dispatch(IsolateHttpUploadAction{
      0, QStringLiteral("bench"), QStringLiteral("token"), QStringLiteral("file"), path,
      std::nullopt, QStringLiteral("application/octet-stream"), size, target});
  int code = 0;
  try {
    // The progress values themselves are not used; awaiting them until the stream ends is what
    // waits for the upload, and a failed transfer surfaces here as a StreamError.
    while (co_await result.progress.next()) {
    }
  } catch (const StreamError& error) {
    std::fprintf(stderr, "upload failed: %s\n", error.message().toUtf8().constData());
    code = 1;
  }
  // The time is taken before the isolates are disposed of, so neither their teardown nor the
  // writing of the payload counts towards the speed.
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  std::printf("sent %lld MiB in %.2f s: %.1f MB/s; received %lld bytes; peak RSS %ld KiB\n",
              static_cast<long long>(mebibytes), seconds, static_cast<double>(size) / 1e6 / seconds,
              static_cast<long long>(*received), peakRssKiB());
  co_await controller.dispatchAsync(IsolateDisposeAction{});
  co_return code;
}

// Both parameters are taken by value because the coroutine outlives the call in main: its frame
// keeps the exit code alive while it is suspended.
QCoro::Task<void> runAndQuit(qint64 mebibytes, std::shared_ptr<int> code) {
  *code = co_await runSend(mebibytes);
  QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2 || args.at(1) != QLatin1String("send")) {
    std::puts("usage: bryndle_bench send [MiB]  (run it inside a network namespace)");
    return 2;
  }
  // A missing count, a negative one and text that is no number all end as 1024: "abc" converts to
  // 0, which the check below replaces, while "12" stays 12.
  const qint64 mebibytes = args.size() > 2 ? args.at(2).toLongLong() : 1024;
  auto code = std::make_shared<int>(0);
  runAndQuit(mebibytes > 0 ? mebibytes : 1024, code);
  app.exec();
  return *code;
}
