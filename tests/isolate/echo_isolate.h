#pragma once

// A worker kind for the framework's tests: its tasks echo texts, read the mirrored state, fail,
// or wait at a gate until another task opens it.

#include <QString>
#include <QStringList>

#include <any>
#include <chrono>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotimer.h>

#include "common/isolate/isolate_container.h"
#include "common/isolate/isolate_error.h"
#include "common/isolate/isolate_setup.h"
#include "common/isolate/isolate_task.h"
#include "common/isolate/isolate_task_result.h"
#include "common/util/logger.h"
#include "core/answer_channel.h"

namespace bryndle::test {

struct EchoTask {
  QString text;
  int count = 1;
  int delayMs = 0;
};
// Posts the alias it read when it started and the one that is current when it ends.
struct ReadAliasTask {
  int delayMs = 0;
};
struct FailTask {
  QString error;
};
struct HoldTask {};
struct ReleaseTask {};
// Posts a value of a type that the main thread does not take, then ends normally.
struct StrayTask {};

using EchoPayload =
    std::variant<EchoTask, ReadAliasTask, FailTask, HoldTask, ReleaseTask, StrayTask>;
using EchoResult = IsolateTaskStreamResult<QString>;
using EchoMessage = IsolateTask<EchoPayload>;

// Worker-local: the gate that held tasks wait at.
struct Gate {
  explicit Gate(IsolateContainer&) {}
  AnswerChannel<bool> open;
};

inline QCoro::Task<void> handleEcho(IsolateContainer& container, EchoMessage task,
                                    SendPort<EchoResult> send) {
  const auto id = task.taskId;
  if (const auto* echo = std::get_if<EchoTask>(&task.data)) {
    for (int i = 0; i < echo->count; ++i) {
      if (echo->delayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(echo->delayMs));
      send.send(EchoResult::item(id, echo->text + QLatin1Char('#') + QString::number(i)));
    }
    send.send(EchoResult::end(id));
    // Tests wait for this line to know that the results above are on their way.
    Logger(QStringLiteral("Echo")).info(QStringLiteral("Echoed ") + echo->text);
  } else if (const auto* read = std::get_if<ReadAliasTask>(&task.data)) {
    const QString atStart = container.syncState().alias;
    if (read->delayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(read->delayMs));
    send.send(EchoResult::item(id, atStart));
    send.send(EchoResult::item(id, container.syncState().alias));
    send.send(EchoResult::end(id));
  } else if (const auto* fail = std::get_if<FailTask>(&task.data)) {
    throw IsolateError(fail->error);
  } else if (std::holds_alternative<HoldTask>(task.data)) {
    auto channel = container.get<Gate>().open;
    co_await channel.wait();
    send.send(EchoResult::item(id, QStringLiteral("released")));
    send.send(EchoResult::end(id));
  } else if (std::holds_alternative<StrayTask>(task.data)) {
    send.raw().send(std::any(QStringLiteral("stray")));
    send.send(EchoResult::end(id));
  } else {
    container.get<Gate>().open.resolve(true);
  }
}

inline IsolateSetup<EchoResult, EchoMessage> echoSetup() {
  IsolateSetup<EchoResult, EchoMessage> setup;
  setup.name = QStringLiteral("EchoIsolate");
  setup.handler = handleEcho;
  setup.failureResult = [](const EchoMessage& task, const QString& error) {
    return std::optional<EchoResult>(EchoResult::failure(task.taskId, error));
  };
  return setup;
}

}  // namespace bryndle::test
