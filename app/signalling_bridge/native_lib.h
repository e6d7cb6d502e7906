#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "core/stream.h"
#include "signalling_bridge/native_handles.h"
#include "signalling_bridge/native_lib_error.h"
#include "signalling_bridge/records.h"

namespace bryndle::signalling_bridge {

namespace detail {
class BindingCore;
}

// Where the library is looked for: each folder in order (absolute paths only), then the
// system's library search. The current folder is never searched.
struct NativeLibOptions {
  QStringList folders;
  bool systemSearch = true;
  QString fileName;

  // The program's own folder, then the system's search, for the platform's file name.
  static NativeLibOptions defaults();
};

// The library's file name on this platform.
QString nativeLibraryFileName();

// Runs when the library reports the connection's handle; its outcome goes back to the
// library, which goes on with the connection once the callback has completed.
using OnConnection = std::function<QCoro::Task<void>(SkSignalingConnection connection)>;

// The binding to the native signalling library. All calls run on the thread that called
// init(); the library works on threads of its own and posts its answers back here.
class NativeLib {
 public:
  explicit NativeLib(NativeLibOptions options = NativeLibOptions::defaults());
  NativeLib(const NativeLib&) = delete;
  NativeLib& operator=(const NativeLib&) = delete;
  // Stops the library from posting to this binding; handles still give their counts back.
  ~NativeLib();

  // Loads the library and checks that it speaks this binding's interface. Throws
  // NativeLibError with a message that says what went wrong; a second call fails too.
  void init();
  bool isReady() const;
  // The file that init() loaded.
  QString libraryPath() const;

  QCoro::Task<KeyPair> generateKeyPair() const;

  // Opens a connection to the signalling server at `uri`. The stream carries the server's
  // messages in arrival order; a failed call or a broken message arrives as an error item.
  // As with every stream, the reader keeps the Stream while it reads it.
  Stream<WsServerMessage> connect(QString uri, ProposingClientInfo info, QString privateKey,
                                  OnConnection onConnection) const;

 private:
  NativeLibOptions options_;
  std::shared_ptr<detail::BindingCore> core_;
};

// Start-up's step for the signalling library: a binding that is loaded and initialised.
// Throws NativeLibError, whose message says what is missing or broken.
std::shared_ptr<NativeLib> initNativeLib(NativeLibOptions options = NativeLibOptions::defaults());

}  // namespace bryndle::signalling_bridge
