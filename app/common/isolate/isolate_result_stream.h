#pragma once

#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/stream.h"

namespace bryndle {

namespace detail {

template <class R>
struct IsolateResultState {
  struct Listener {
    int id;
    std::function<void(const R&)> onData;
    std::function<void()> onDone;
  };

  std::deque<R> pending;  // results posted before the first listener, not yet handed out
  std::vector<Listener> listeners;
  int nextId = 0;
  bool everListened = false;
  bool flushing = false;  // a hand-out of `pending` is scheduled
  bool closed = false;
  bool doneDelivered = false;

  bool isListening(int id) const {
    for (const auto& listener : listeners) {
      if (listener.id == id) return true;
    }
    return false;
  }

  // A listener may cancel itself or others while it runs: walk a copy, skip the cancelled.
  void deliver(const R& result) {
    const auto current = listeners;
    for (const auto& listener : current) {
      if (isListening(listener.id) && listener.onData) listener.onData(result);
    }
  }

  void deliverDone() {
    doneDelivered = true;
    const auto current = std::exchange(listeners, {});
    for (const auto& listener : current) {
      if (listener.onDone) listener.onDone();
    }
  }

  void flush() {
    flushing = false;
    while (!pending.empty()) {
      R result = std::move(pending.front());
      pending.pop_front();
      deliver(result);
    }
    if (closed && !doneDelivered) deliverDone();
  }
};

}  // namespace detail

// The main thread's view of what one worker posts back. Any number of listeners may listen;
// results posted before the first listener wait and are handed to it from the event loop, in
// order and ahead of later ones; once somebody has listened, a result that arrives while nobody
// listens is lost. When the worker has ended, every listener is told, and so is a later one.
template <class R>
class IsolateResultStream {
  using State = detail::IsolateResultState<R>;

 public:
  IsolateResultStream() = default;
  explicit IsolateResultStream(std::shared_ptr<State> state) : state_(std::move(state)) {}

  Subscription listen(std::function<void(const R&)> onData,
                      std::function<void()> onDone = {}) const {
    const int id = state_->nextId++;
    const bool first = !state_->everListened;
    state_->everListened = true;
    if (state_->doneDelivered) {
      // The worker has already ended: tell the newcomer from the event loop, not from here.
      std::weak_ptr<State> weak = state_;
      QTimer::singleShot(0, [weak, onDone = std::move(onDone)] {
        if (weak.lock() && onDone) onDone();
      });
      return Subscription();
    }
    state_->listeners.push_back({id, std::move(onData), std::move(onDone)});
    if (first && (!state_->pending.empty() || state_->closed)) schedule();
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
      if (auto state = weak.lock()) {
        std::erase_if(state->listeners, [id](const auto& listener) { return listener.id == id; });
      }
    });
  }

  std::size_t listenerCount() const { return state_->listeners.size(); }
  bool operator==(const IsolateResultStream& other) const { return state_ == other.state_; }

 private:
  void schedule() const {
    if (state_->flushing) return;
    state_->flushing = true;
    std::weak_ptr<State> weak = state_;
    QTimer::singleShot(0, [weak] {
      if (auto state = weak.lock()) state->flush();
    });
  }

  std::shared_ptr<State> state_;
};

// The writing end, held by the main thread's port of one worker.
template <class R>
class IsolateResultChannel {
  using State = detail::IsolateResultState<R>;

 public:
  IsolateResultChannel() : state_(std::make_shared<State>()) {}

  IsolateResultStream<R> stream() const { return IsolateResultStream<R>(state_); }

  void add(R result) {
    if (state_->closed) return;
    if (!state_->everListened || state_->flushing) {
      state_->pending.push_back(std::move(result));
      return;
    }
    state_->deliver(result);
  }

  void close() {
    if (state_->closed) return;
    state_->closed = true;
    // Results still waiting for the first listener go out before the end.
    if (!state_->everListened || state_->flushing) return;
    state_->deliverDone();
  }

  bool isClosed() const { return state_->closed; }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace bryndle
