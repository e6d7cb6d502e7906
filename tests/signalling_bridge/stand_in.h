#pragma once

// Test access to the stand-in library beside the test program, and helpers that run the
// binding's coroutines and streams to their end on the event loop, bounded.

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QThread>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/stream.h"
#include "native/stand_in_hooks.h"
#include "signalling_bridge/native_lib.h"
#include "support/event_loop.h"

namespace bryndle::signalling_bridge::test {

struct StandIn {
  StandIn() {
    library.setFileName(
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(nativeLibraryFileName()));
    if (!library.load()) return;
    resolve(configure, BRYNDLE_STUB_SYMBOL_CONFIGURE);
    resolve(objectCount, BRYNDLE_STUB_SYMBOL_OBJECT_COUNT);
    resolve(liveObjects, BRYNDLE_STUB_SYMBOL_LIVE_OBJECTS);
    resolve(setInterfaceHash, BRYNDLE_STUB_SYMBOL_SET_INTERFACE_HASH);
    resolve(endConnections, BRYNDLE_STUB_SYMBOL_END_CONNECTIONS);
    resolve(lastArgumentsFn, BRYNDLE_STUB_SYMBOL_LAST_ARGUMENTS);
    resolve(openConnections, BRYNDLE_STUB_SYMBOL_OPEN_CONNECTIONS);
    resolve(connectCalls, BRYNDLE_STUB_SYMBOL_CONNECT_CALLS);
    resolve(heldAnswers, BRYNDLE_STUB_SYMBOL_HELD_ANSWERS);
    resolve(releaseAnswers, BRYNDLE_STUB_SYMBOL_RELEASE_ANSWERS);
  }
  // Points `function` at the stand-in's symbol, or at nothing when it lacks it.
  template <class Function>
  void resolve(Function& function, const char* symbol) {
    function = reinterpret_cast<Function>(library.resolve(symbol));
  }
  bool ok() const {
    return configure && objectCount && liveObjects && setInterfaceHash && endConnections &&
           lastArgumentsFn && openConnections && connectCalls && heldAnswers && releaseAnswers;
  }
  QByteArray lastArguments(std::int32_t function) const {
    const auto length = lastArgumentsFn(function, nullptr, 0);
    if (length < 0) return {};
    QByteArray bytes(length, Qt::Uninitialized);
    lastArgumentsFn(function, reinterpret_cast<std::uint8_t*>(bytes.data()), length);
    return bytes;
  }
  bool waitForLiveObjects(int expected) const {
    return bryndle::test::processEventsUntil([&] { return liveObjects() == expected; });
  }

  QLibrary library;
  BryndleStubConfigureFn configure = nullptr;
  BryndleStubObjectCountFn objectCount = nullptr;
  BryndleStubLiveObjectsFn liveObjects = nullptr;
  BryndleStubSetInterfaceHashFn setInterfaceHash = nullptr;
  BryndleStubEndConnectionsFn endConnections = nullptr;
  BryndleStubLastArgumentsFn lastArgumentsFn = nullptr;
  BryndleStubOpenConnectionsFn openConnections = nullptr;
  BryndleStubConnectCallsFn connectCalls = nullptr;
  BryndleStubHeldAnswersFn heldAnswers = nullptr;
  BryndleStubReleaseAnswersFn releaseAnswers = nullptr;
};

inline bool onMainThread() {
  return QThread::currentThread() == QCoreApplication::instance()->thread();
}

template <class T>
struct Outcome {
  bool done = false;
  std::optional<T> value;
  std::optional<QString> error;
  bool callError = false;  // the library answered with an error
};

template <class T>
QCoro::Task<void> captureInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
  try {
    out->value = co_await std::move(task);
  } catch (const NativeCallError& error) {
    out->error = error.message();
    out->callError = true;
  } catch (const NativeLibError& error) {
    out->error = error.message();
  } catch (const std::exception& error) {
    out->error = QString::fromUtf8(error.what());
  }
  out->done = true;
}

// Runs a call to its end; an unfinished call fails the test.
template <class T>
Outcome<T> finish(QCoro::Task<T> task) {
  auto out = std::make_shared<Outcome<T>>();
  auto runner = captureInto(std::move(task), out);
  EXPECT_TRUE(bryndle::test::processEventsUntil([&] { return out->done; }));
  return *out;
}

template <class T>
struct Collected {
  std::vector<T> items;
  QStringList errors;
  bool done = false;
  bool allOnMainThread = true;
  // Items and errors in arrival order, as text forms.
  QStringList events;
  Subscription subscription;
  // Whoever reads a stream keeps it while it runs.
  std::optional<Stream<T>> stream;
};

template <class T>
std::shared_ptr<Collected<T>> collect(Stream<T> stream) {
  auto out = std::make_shared<Collected<T>>();
  std::weak_ptr<Collected<T>> weak = out;
  out->subscription = stream.listen(
      [weak](const T& item) {
        if (auto o = weak.lock()) {
          o->allOnMainThread &= onMainThread();
          o->items.push_back(item);
          o->events.push_back(toString(item));
        }
      },
      [weak](const StreamError& error) {
        if (auto o = weak.lock()) {
          o->allOnMainThread &= onMainThread();
          o->errors.push_back(error.message());
          o->events.push_back(QStringLiteral("error: ") + error.message());
        }
      },
      [weak] {
        if (auto o = weak.lock()) o->done = true;
      });
  out->stream = std::move(stream);
  return out;
}

}  // namespace bryndle::signalling_bridge::test

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
