#pragma once

#include <QString>
#include <QTimer>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace bryndle {

// An error event carried by a stream; thrown by next() when a reader meets it.
class StreamError : public std::runtime_error {
 public:
  explicit StreamError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// A cancel handle for a listener; cancelling twice is harmless.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  void cancel() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }

 private:
  std::function<void()> cancel_;
};

namespace detail {

template <class T>
struct StreamEvent {
  struct Done {};
  std::variant<T, StreamError, Done> event;
};

template <class T>
struct SingleStreamState {
  std::deque<StreamEvent<T>> buffer;
  bool closed = false;     // the producer has closed the stream
  bool delivered = false;  // the done event has reached the subscriber
  bool listened = false;
  bool cancelled = false;
  bool drainScheduled = false;
  std::function<void(const T&)> onData;
  std::function<void(const StreamError&)> onError;
  std::function<void()> onDone;
  std::coroutine_handle<> reader;
  std::shared_ptr<bool> readerAlive;
  // The producer's hook for a reader that stops reading: it frees what feeds the stream.
  std::function<void()> onCancel;

  // The reader stops reading: nothing more reaches a push listener, and a pull reader's
  // next read ends the stream. Cancelling twice, or after the end, is harmless.
  void cancel(const std::shared_ptr<SingleStreamState>& self) {
    if (cancelled || delivered) return;
    buffer.clear();
    if (onData) {
      cancelled = true;
    } else {
      closed = true;
      buffer.push_back(StreamEvent<T>{typename StreamEvent<T>::Done{}});
      schedule(self);
    }
    if (auto hook = std::exchange(onCancel, nullptr)) hook();
  }

  void schedule(const std::shared_ptr<SingleStreamState>& self) {
    if (drainScheduled || cancelled) return;
    if (!onData && !reader) return;
    drainScheduled = true;
    // Held until the drain: a listener may be the only one left that cares, once the producer
    // has closed and dropped its controller, and the events already added must still reach it.
    QTimer::singleShot(0, [self] { self->drain(); });
  }

  void drain() {
    drainScheduled = false;
    if (reader) {
      auto handle = std::exchange(reader, nullptr);
      auto alive = std::exchange(readerAlive, nullptr);
      if (*alive) handle.resume();
      return;
    }
    while (!buffer.empty() && !cancelled && onData) {
      auto event = std::move(buffer.front());
      buffer.pop_front();
      if (auto* data = std::get_if<T>(&event.event)) {
        onData(*data);
      } else if (auto* error = std::get_if<StreamError>(&event.event)) {
        if (onError) onError(*error);
      } else {
        delivered = true;
        if (onDone) onDone();
      }
    }
  }
};

}  // namespace detail

// The reading end of a single-subscriber stream. Events added before anybody listens are
// kept and handed to the first (and only) listener, in order, from the event loop.
template <class T>
class Stream {
  using State = detail::SingleStreamState<T>;

 public:
  Stream() = default;
  explicit Stream(std::shared_ptr<State> state) : state_(std::move(state)) {}

  bool isValid() const { return state_ != nullptr; }

  // Push mode: callbacks get every event. A second listener is a programming error.
  Subscription listen(std::function<void(const T&)> onData,
                      std::function<void(const StreamError&)> onError = {},
                      std::function<void()> onDone = {}) {
    claim();
    state_->onData = std::move(onData);
    state_->onError = std::move(onError);
    state_->onDone = std::move(onDone);
    state_->schedule(state_);
    std::weak_ptr<State> weak = state_;
    return Subscription([weak] {
      if (auto state = weak.lock()) state->cancel(state);
    });
  }

  // For a pull reader that stops before the end: the producer is told, and the next read
  // (or the one that waits now) ends the stream.
  void cancel() {
    if (state_) state_->cancel(state_);
  }

  class NextAwaiter {
   public:
    explicit NextAwaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
    NextAwaiter(NextAwaiter&& other) noexcept
        : state_(std::move(other.state_)), alive_(std::move(other.alive_)) {}
    NextAwaiter(const NextAwaiter&) = delete;
    NextAwaiter& operator=(const NextAwaiter&) = delete;
    ~NextAwaiter() {
      if (alive_) *alive_ = false;
    }
    bool await_ready() const noexcept { return !state_->buffer.empty(); }
    void await_suspend(std::coroutine_handle<> handle) {
      alive_ = std::make_shared<bool>(true);
      state_->reader = handle;
      state_->readerAlive = alive_;
    }
    // Gives the next data event, std::nullopt once the stream is done; throws StreamError.
    std::optional<T> await_resume() {
      auto event = std::move(state_->buffer.front());
      state_->buffer.pop_front();
      if (auto* data = std::get_if<T>(&event.event)) return std::move(*data);
      if (auto* error = std::get_if<StreamError>(&event.event)) throw *error;
      state_->delivered = true;
      // Keep the done mark so that later reads end too.
      state_->buffer.push_front(std::move(event));
      return std::nullopt;
    }

   private:
    std::shared_ptr<State> state_;
    std::shared_ptr<bool> alive_;
  };

  // Pull mode: `while (auto item = co_await stream.next()) ...`.
  NextAwaiter next() {
    if (!state_->listened) claim();
    if (state_->onData) throw std::logic_error("stream already has a push listener");
    return NextAwaiter(state_);
  }

 private:
  void claim() {
    if (!state_) throw std::logic_error("stream has no source");
    if (state_->listened) throw std::logic_error("stream already listened to");
    state_->listened = true;
  }

  std::shared_ptr<State> state_;
};

// The writing end of a single-subscriber stream.
template <class T>
class StreamController {
  using State = detail::SingleStreamState<T>;

 public:
  StreamController() : state_(std::make_shared<State>()) {}

  Stream<T> stream() const { return Stream<T>(state_); }
  bool isClosed() const { return state_->closed; }
  // Runs once when the reader cancels before the stream ended.
  void onCancel(std::function<void()> hook) { state_->onCancel = std::move(hook); }

  void add(T value) { push({std::move(value)}); }
  void addError(const QString& message) { push({StreamError(message)}); }
  void close() {
    if (state_->closed) return;
    push({typename detail::StreamEvent<T>::Done{}});
    state_->closed = true;
  }

 private:
  void push(detail::StreamEvent<T> event) {
    if (state_->closed || state_->cancelled) return;
    state_->buffer.push_back(std::move(event));
    state_->schedule(state_);
  }

  std::shared_ptr<State> state_;
};

// A stream with any number of listeners; events reach the listeners present when they are
// added, synchronously and in the order of listening. Nothing is buffered.
template <class T>
class BroadcastStream {
  struct Listener {
    int id;
    std::function<void(const T&)> onData;
  };
  struct State {
    int nextId = 0;
    bool closed = false;
    std::vector<Listener> listeners;
  };

 public:
  BroadcastStream() : state_(std::make_shared<State>()) {}

  Subscription listen(std::function<void(const T&)> onData) {
    const int id = state_->nextId++;
    state_->listeners.push_back({id, std::move(onData)});
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
      if (auto state = weak.lock()) {
        std::erase_if(state->listeners, [id](const Listener& l) { return l.id == id; });
      }
    });
  }

  void add(const T& value) {
    if (state_->closed) return;
    // A listener may cancel itself or others while it runs: iterate over a copy.
    auto listeners = state_->listeners;
    for (const auto& listener : listeners) listener.onData(value);
  }

  void close() {
    state_->closed = true;
    state_->listeners.clear();
  }

  std::size_t listenerCount() const { return state_->listeners.size(); }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace bryndle
