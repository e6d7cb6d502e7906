/*
 * Carries termination signals from the signal handler to the Qt event loop. The handler writes the
 * signal's number as one byte into a socket pair; a notifier on the other end reads it and runs
 * the callback, or quits the application if there is none. The socket pair is shared by the whole
 * process, so the first live instance owns it and the handlers until it is destroyed.
 */
#include "util/native/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>

#include "common/util/logger.h"
#include "common/util/logger_names.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#endif

namespace bryndle {

#ifdef Q_OS_UNIX
namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// The handler may do nothing but write: the signal's number goes through a socket pair to the
// event loop, which does the rest.
int gSignalSocket[2] = {-1, -1};

extern "C" void onTerminationSignal(int number) {
  const unsigned char byte = static_cast<unsigned char>(number);
  // The write end is non-blocking: if the socket were full, the byte would be dropped rather than
  // the interrupted thread held up.
  [[maybe_unused]] const ssize_t written = ::write(gSignalSocket[0], &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  // The pair is already in use by another instance. This one keeps watching_ false, so its
  // destructor leaves that instance's sockets and handlers alone.
  if (gSignalSocket[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalSocket) != 0) {
    Logger(logger_names::init).warning(QStringLiteral("Cannot watch for termination signals"));
    gSignalSocket[0] = gSignalSocket[1] = -1;
    return;
  }
  ::fcntl(gSignalSocket[0], F_SETFL, O_NONBLOCK);
  auto* notifier = new QSocketNotifier(gSignalSocket[1], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    unsigned char byte = 0;
    if (::read(gSignalSocket[1], &byte, 1) != 1) return;
    Logger(logger_names::init).info(QStringLiteral("Ending on signal %1").arg(byte));
    if (onSignal_) {
      onSignal_(byte);
    } else {
      QCoreApplication::quit();
    }
  });
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Installed last, when the socket pair and its notifier are ready to take a byte.
  for (const int number : kSignals) ::sigaction(number, &action, nullptr);
  watching_ = true;
}

TerminationSignals::~TerminationSignals() {
  if (!watching_) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  // The default actions come back before the sockets close, so no later signal makes the handler
  // write to a closed descriptor.
  for (const int number : kSignals) ::sigaction(number, &action, nullptr);
  ::close(gSignalSocket[0]);
  ::close(gSignalSocket[1]);
  gSignalSocket[0] = gSignalSocket[1] = -1;
}

#else

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {}

TerminationSignals::~TerminationSignals() = default;

#endif

}  // namespace bryndle
