#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace bryndle {

// A one-shot answer: resolved at most once, or closed without a value. Every waiter resumes
// with the value, or with nothing when the channel was closed. Copies share one channel.
//
// Waiters resume from the event loop of the thread that resolved the channel, never inside
// resolve() or close(), so the code that answers is never re-entered by the code that waits.
template <class T>
class AnswerChannel {
  struct Waiter {
    std::coroutine_handle<> handle;
    std::shared_ptr<bool> alive;
  };
  struct Shared {
    bool done = false;
    std::optional<T> value;
    std::vector<Waiter> waiters;
  };

 public:
  AnswerChannel() : shared_(std::make_shared<Shared>()) {}

  // Returns false when the channel had already been resolved or closed.
  bool resolve(T value) {
    if (shared_->done) return false;
    shared_->value = std::move(value);
    finish();
    return true;
  }

  // The same, for a caller that runs straight from the event loop and touches nothing after
  // this call (the last step of a posted reply): the waiters resume inside it, which spares
  // them a turn of the event loop. A waiter may destroy the caller's object.
  bool resolveFromEventLoop(T value) {
    if (shared_->done) return false;
    shared_->value = std::move(value);
    shared_->done = true;
    resumeAll(std::exchange(shared_->waiters, {}));
    return true;
  }

  // Ends the channel without a value; a no-op when it has already ended.
  void close() {
    if (!shared_->done) finish();
  }

  bool isDone() const { return shared_->done; }
  const std::optional<T>& value() const { return shared_->value; }

  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    Awaiter(Awaiter&& other) noexcept
        : shared_(std::move(other.shared_)), alive_(std::move(other.alive_)) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    ~Awaiter() {
      // A coroutine destroyed while it waits must not be resumed later.
      if (alive_) *alive_ = false;
    }

    bool await_ready() const noexcept { return shared_->done; }
    void await_suspend(std::coroutine_handle<> handle) {
      alive_ = std::make_shared<bool>(true);
      shared_->waiters.push_back({handle, alive_});
    }
    std::optional<T> await_resume() const { return shared_->value; }

   private:
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<bool> alive_;
  };

  // co_await channel.wait() gives the value, or std::nullopt when the channel was closed.
  Awaiter wait() const { return Awaiter(shared_); }

 private:
  void finish() {
    shared_->done = true;
    auto waiters = std::exchange(shared_->waiters, {});
    if (waiters.empty()) return;
    // One turn of the event loop for all of them: a batch of many waiters (one per received
    // file) costs one wake-up, not one each.
    QTimer::singleShot(0, [waiters = std::move(waiters)] { resumeAll(waiters); });
  }

  // In the order they came; a waiter whose coroutine an earlier one destroyed is skipped.
  static void resumeAll(const std::vector<Waiter>& waiters) {
    for (const Waiter& waiter : waiters) {
      if (*waiter.alive) waiter.handle.resume();
    }
  }

  std::shared_ptr<Shared> shared_;
};

}  // namespace bryndle
