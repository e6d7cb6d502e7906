/*
 * Finds and loads the native library, encodes the arguments of each call and decodes the answers
 * into records or stream items. The BindingCore is the shared state: the constructor makes an
 * unready one, init() replaces it with an attached one, and both calls copy the pointer first, so
 * work under way does not depend on the NativeLib object. init() has to succeed first; before
 * that, generateKeyPair() fails its task and connect() returns a failed stream.
 */
#include "signalling_bridge/native_lib.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "signalling_bridge/native_binding.h"

namespace bryndle::signalling_bridge {
namespace {

// The loader's search takes an empty or relative entry of the search path as the current
// folder; with one of those present, a library found "by name" may come from there.
bool loaderSearchMayUseCurrentFolder() {
#if defined(Q_OS_WIN)
  return false;  // the search order is fixed by SetDefaultDllDirectories at start-up
#else
  const QString path = qEnvironmentVariable("LD_LIBRARY_PATH");
  // Splitting an empty string gives one empty entry, so without this check an unset variable would
  // count as naming the current folder. When set, ":/opt/lib" splits into "" and "/opt/lib" and
  // answers true; "/a:/b" answers false.
  if (!qEnvironmentVariableIsSet("LD_LIBRARY_PATH")) return false;
  for (const QString& entry : path.split(QLatin1Char(':'))) {
    if (entry.isEmpty() || QDir::isRelativePath(entry)) return true;
  }
  return false;
#endif
}

QString locate(const NativeLibOptions& options) {
  QStringList looked;
  for (const QString& folder : options.folders) {
    // Relative folders are passed over and do not appear in the error text: with "lib" and
    // "/opt/app" and no system search, the message names only /opt/app.
    if (!QDir::isAbsolutePath(folder)) continue;
    const QString candidate = QDir(folder).absoluteFilePath(options.fileName);
    if (QFileInfo::exists(candidate)) return candidate;
    looked.push_back(QDir::toNativeSeparators(folder));
  }
  if (options.systemSearch) {
    // The bare name leaves the search to the loader, so a missing library only shows up later,
    // when init() attaches it.
    if (!loaderSearchMayUseCurrentFolder()) return options.fileName;
    looked.push_back(
        QStringLiteral("the system's library search (skipped: LD_LIBRARY_PATH names "
                       "a relative folder)"));
  }
  // Both values go in through one arg() call, so a "%2" inside the file name is not replaced.
  throw NativeLibError(QStringLiteral("The native signalling library %1 is missing; looked in: %2")
                           .arg(options.fileName, looked.isEmpty()
                                                      ? QStringLiteral("nowhere")
                                                      : looked.join(QStringLiteral(", "))));
}

}  // namespace

QString nativeLibraryFileName() {
#if defined(Q_OS_WIN)
  return QStringLiteral("bryndle.dll");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("libbryndle.dylib");
#else
  return QStringLiteral("libbryndle.so");
#endif
}

NativeLibOptions NativeLibOptions::defaults() {
  NativeLibOptions options;
  // applicationDirPath() needs the QCoreApplication object to exist already.
  options.folders = {QCoreApplication::applicationDirPath()};
  options.fileName = nativeLibraryFileName();
  return options;
}

NativeLib::NativeLib(NativeLibOptions options)
    : options_(std::move(options)), core_(std::make_shared<detail::BindingCore>()) {
  if (options_.fileName.isEmpty()) options_.fileName = nativeLibraryFileName();
}

NativeLib::~NativeLib() { core_->detach(); }

void NativeLib::init() {
  if (core_->ready()) {
    throw NativeLibError(QStringLiteral("The native signalling binding is already initialised"));
  }
  const QString path = locate(options_);
  // A failed attempt leaves nothing half set up behind.
  auto core = std::make_shared<detail::BindingCore>();
  // The new core takes the member's place only once attach() has returned. If it throws, core_ is
  // still the unready one and init() can be tried again.
  core->attach(path);
  core_ = std::move(core);
}

bool NativeLib::isReady() const { return core_->ready(); }

QString NativeLib::libraryPath() const { return core_->libraryPath(); }

QCoro::Task<KeyPair> NativeLib::generateKeyPair() const {
  // The coroutine's own reference keeps the core alive across the co_await, even if the NativeLib
  // goes first.
  auto core = core_;
  core->requireReady();
  const QByteArray answer = co_await detail::callNative(core, BRYNDLE_FN_GENERATE_KEY_PAIR, {});
  co_return decodeWhole<KeyPair>(answer);
}

Stream<WsServerMessage> NativeLib::connect(QString uri, ProposingClientInfo info,
                                           QString privateKey, OnConnection onConnection) const {
  auto core = core_;
  if (!core->ready()) {
    return detail::failedStream<WsServerMessage>(
        QStringLiteral("The native signalling binding is not initialised"));
  }
  StreamController<WsServerMessage> controller;
  const std::int64_t sink = detail::openSink(*core, controller);
  // The core keeps the callback, so a strong pointer inside it would form a cycle and the core
  // would never be freed.
  std::weak_ptr<detail::BindingCore> weak = core;
  const std::int64_t callback =
      core->registerCallback([weak, onConnection](QByteArray arguments) -> QCoro::Task<void> {
        auto strong = weak.lock();
        if (!strong) throw NativeLibError(QStringLiteral("The binding is gone"));
        WireReader reader(arguments);
        SkSignalingConnection connection(
            strong, strong->adoptHandle(detail::HandleKind::connection, reader));
        // The handle is already adopted here, so if leftover bytes make this throw, the
        // connection's destructor gives the count back.
        reader.expectEnd();
        if (onConnection) co_await onConnection(std::move(connection));
      });

  // The write order is the argument layout of the call. The sink travels as decimal text, the
  // callback as a plain int64.
  WireWriter writer;
  writer.writeText(QString::number(sink));
  writer.writeText(uri);
  encodeValue(writer, info);
  writer.writeText(privateKey);
  writer.writeInt64(callback);
  detail::startStreamCall(core, BRYNDLE_FN_CONNECT, writer.take(), sink, controller,
                          [weak, callback] {
                            if (auto strong = weak.lock()) strong->releaseCallback(callback);
                          });
  return controller.stream();
}

std::shared_ptr<NativeLib> initNativeLib(NativeLibOptions options) {
  auto lib = std::make_shared<NativeLib>(std::move(options));
  lib->init();
  return lib;
}

}  // namespace bryndle::signalling_bridge
