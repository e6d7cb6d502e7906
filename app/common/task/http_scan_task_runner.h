#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/stream.h"

namespace bryndle {

// Runs queued asynchronous tasks with at most `kConcurrency` at a time and hands their items
// out as they finish, not in queue order. A task that yields nothing adds no item. The output
// closes once the queue is drained and every loop has ended; a runner made without tasks stays
// open for ever. Loops keep the runner's state alive, so the runner itself may be dropped.
template <class T>
class TaskRunner {
 public:
  using Task = std::function<QCoro::Task<std::optional<T>>()>;
  static constexpr int kConcurrency = 50;

  explicit TaskRunner(std::vector<Task> tasks) : state_(std::make_shared<State>()) {
    state_->stayAlive = tasks.empty();
    state_->queue.assign(std::make_move_iterator(tasks.begin()),
                         std::make_move_iterator(tasks.end()));
    startLoops(state_);
  }

  Stream<T> stream() const { return state_->output.stream(); }

  // The output closes as soon as the next loop ends; the others then end without new tasks.
  void stop() { state_->stopped = true; }

  int runningLoops() const { return state_->running; }

 private:
  struct State {
    StreamController<T> output;
    std::deque<Task> queue;
    int running = 0;
    bool stopped = false;
    bool stayAlive = false;
  };

  static void startLoops(const std::shared_ptr<State>& state) {
    while (!state->queue.empty() && state->running < kConcurrency && !state->output.isClosed()) {
      ++state->running;
      runLoop(state);
    }
  }

  static QCoro::Task<void> runLoop(std::shared_ptr<State> state) {
    while (!state->queue.empty() && !state->output.isClosed()) {
      Task task = std::move(state->queue.front());
      state->queue.pop_front();
      std::optional<T> item;
      try {
        item = co_await task();
      } catch (...) {
        // A task that fails yields nothing; the loop must go on, or the output never closes.
      }
      if (state->output.isClosed()) break;
      if (item) state->output.add(std::move(*item));
    }
    --state->running;
    if (state->stopped || (state->running == 0 && !state->stayAlive)) state->output.close();
  }

  std::shared_ptr<State> state_;
};

}  // namespace bryndle
