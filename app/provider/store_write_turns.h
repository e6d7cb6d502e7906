#pragma once

#include <deque>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/answer_channel.h"

namespace bryndle {

// Lets the actions of one service that write the settings file take turns, so that an
// action starting while another one waits for its write computes from that one's result
// instead of overwriting it. Turns are given in the order they were asked for.
class StoreWriteTurns {
 public:
  // Gives the turn back when it goes out of scope, also when the action failed.
  class Turn {
   public:
    explicit Turn(std::shared_ptr<void> release) : release_(std::move(release)) {}

   private:
    std::shared_ptr<void> release_;
  };

  // Waits until every earlier turn has been given back.
  QCoro::Task<Turn> take() {
    auto state = state_;
    if (state->busy) {
      AnswerChannel<bool> ready;
      state->waiting.push_back(ready);
      co_await ready.wait();
    }
    state->busy = true;
    // The turns may outlive the service whose action holds one.
    co_return Turn(std::shared_ptr<void>(nullptr, [state](void*) { giveBack(*state); }));
  }

 private:
  struct State {
    bool busy = false;
    std::deque<AnswerChannel<bool>> waiting;
  };

  static void giveBack(State& state) {
    state.busy = false;
    if (state.waiting.empty()) return;
    // The next waiter takes the turn as soon as it resumes; nobody can step in before,
    // since it is marked busy again here.
    state.busy = true;
    AnswerChannel<bool> next = state.waiting.front();
    state.waiting.pop_front();
    next.resolve(true);
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace bryndle
