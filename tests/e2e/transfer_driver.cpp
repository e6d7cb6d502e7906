// Starts the whole application without screens, offers items to one peer and prints how the
// transfer ended as one JSON line:
//   transfer_driver --to IP [--port N] [--http] [--file PATH]... [--folder PATH]... [--text T]
//                   [--cancel-at F | --abort-at F] [--wait-seconds N]
// --cancel-at cancels the session once the fraction F of all bytes was sent; --abort-at ends
// the process there without a word to the peer, as a crash or a pulled cable would.
// It uses the settings folder of XDG_CONFIG_HOME like the program does. Exits 0 when the
// session finished, 1 when it ended otherwise, 2 on bad arguments, 3 when the peer never
// answered. The report also gives the bytes offered, the seconds from the request to the
// end and the processor time spent in them, the seconds from the receiver's answer to the end
// (the upload alone), and the process's peak resident memory and processor time.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

#include <boost/describe/enum_to_string.hpp>
#include <nlohmann/json.hpp>

#include "common/util/sleep_async.h"
#include "common/util/traced_error.h"
#include "config/desktop_start_up_steps.h"
#include "config/init.h"
#include "provider/isolate/isolate_actions.h"
#include "provider/network/send_notifier.h"
#include "support/process_memory.h"

namespace bryndle {
namespace {

struct Options {
  QString to;
  int port = 47258;
  bool https = true;
  std::vector<QString> files;
  std::vector<QString> folders;
  std::optional<QString> text;
  std::optional<double> cancelAt;
  std::optional<double> abortAt;
  int waitSeconds = 20;
};

std::optional<Options> parse(const QStringList& args) {
  Options options;
  for (int i = 1; i < args.size(); ++i) {
    const QString& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    const QString value = hasValue ? args[i + 1] : QString();
    auto fraction = [&](std::optional<double>& out) {
      bool ok = false;
      const double f = value.toDouble(&ok);
      if (!ok || f <= 0 || f >= 1) return false;
      out = f;
      return true;
    };
    bool ok = true;
    if (arg == QLatin1String("--http")) {
      options.https = false;
      continue;
    }
    if (!hasValue) return std::nullopt;
    if (arg == QLatin1String("--to"))
      options.to = value;
    else if (arg == QLatin1String("--port"))
      options.port = value.toInt(&ok);
    else if (arg == QLatin1String("--file"))
      options.files.push_back(QFileInfo(value).absoluteFilePath());
    else if (arg == QLatin1String("--folder"))
      options.folders.push_back(QFileInfo(value).absoluteFilePath());
    else if (arg == QLatin1String("--text"))
      options.text = value;
    else if (arg == QLatin1String("--cancel-at"))
      ok = fraction(options.cancelAt);
    else if (arg == QLatin1String("--abort-at"))
      ok = fraction(options.abortAt);
    else if (arg == QLatin1String("--wait-seconds"))
      options.waitSeconds = value.toInt(&ok);
    else
      ok = false;
    if (!ok) return std::nullopt;
    ++i;
  }
  if (options.to.isEmpty()) return std::nullopt;
  return options;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

[[noreturn]] void finish(nlohmann::ordered_json report, int code) {
  report["peakRssKiB"] = test::peakRssKiB();
  report["cpuSeconds"] = cpuSeconds();
  std::printf("%s\n", report.dump().c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  // The workers stop with the process; the settings store writes each change when it is made.
  std::_Exit(code);
}

// The peer's own description, asked again until its server is up or the wait is over.
QCoro::Task<std::optional<Device>> findTarget(std::shared_ptr<AppContext> context,
                                              Options options) {
  for (int attempt = 0; attempt < options.waitSeconds * 4; ++attempt) {
    std::optional<Device> found;
    try {
      IsolateTargetHttpDiscoveryAction probe{options.to, options.port, options.https};
      auto task = context->isolates->dispatch(std::move(probe));
      found = co_await std::move(task);
    } catch (...) {
    }
    if (found) co_return found;
    co_await sleepAsync(250);
  }
  co_return std::nullopt;
}

// Watches the bytes sent so far and calls `action` once, when `fraction` of `total` is sent.
void atFraction(AppContext& context, QObject* owner, std::int64_t total, double fraction,
                std::function<void(const QString& sessionId)> action) {
  auto done = std::make_shared<bool>(false);
  context.progress.watch(
      owner, [&context, total, fraction, action, done](const ProgressTable& table) {
        if (*done || total <= 0) return;
        for (auto entry = table.cbegin(); entry != table.cend(); ++entry) {
          const QString& sessionId = entry.key();
          const SendSessionState* session = context.send->state().find(sessionId);
          if (!session) continue;
          double sent = 0;
          for (auto file = entry->cbegin(); file != entry->cend(); ++file) {
            if (const SendingFile* sending = session->files.find(file.key())) {
              sent += file.value() * double(sending->file.size);
            }
          }
          if (sent >= fraction * double(total)) {
            *done = true;
            action(sessionId);
            return;
          }
        }
      });
}

template <class E>
std::string wireName(E value) {
  return boost::describe::enum_to_string(value, "unknown");
}

nlohmann::ordered_json describe(const SendSessionState& session) {
  auto files = nlohmann::ordered_json::array();
  for (const auto& [id, file] : session.files) {
    files.push_back(
        {{"name", file.file.fileName.toStdString()}, {"status", wireName(file.status)}});
  }
  nlohmann::ordered_json report{{"status", wireName(session.status)}, {"files", files}};
  if (session.errorMessage) report["error"] = session.errorMessage->toStdString();
  return report;
}

QCoro::Task<void> run(Options options, QWidget* window) {
  auto steps = std::make_shared<DesktopStartUpSteps>(window);
  std::shared_ptr<AppContext> context;
  std::optional<QString> failure;
  try {
    context = co_await preInit({}, steps);
    if (context) co_await postInit(QPointer<QWidget>(window), context, false, steps);
  } catch (...) {
    failure = currentExceptionText();
  }
  if (failure || !context) {
    finish({{"status", "startFailed"}, {"error", failure.value_or(QString()).toStdString()}}, 1);
  }

  try {
    for (const QString& folder : options.folders)
      co_await context->selectedSendingFiles->addDirectory(folder);
    if (!options.files.empty()) {
      co_await context->selectedSendingFiles->addFiles(options.files, CrossFileConverterKind::file);
    }
    if (options.text) context->selectedSendingFiles->addMessage(*options.text);
  } catch (...) {
    failure = currentExceptionText();
  }
  if (failure) finish({{"status", "selectionFailed"}, {"error", failure->toStdString()}}, 1);
  const std::vector<CrossFile> items = context->selectedSendingFiles->state();

  const std::optional<Device> target = co_await findTarget(context, options);
  if (!target) finish({{"status", "noAnswer"}}, 3);

  std::int64_t total = 0;
  for (const CrossFile& item : items) total += item.size;
  auto cancelled = std::make_shared<bool>(false);
  if (options.cancelAt) {
    atFraction(*context, window, total, *options.cancelAt,
               [context, cancelled](const QString& sessionId) {
                 *cancelled = true;
                 context->send->cancelSession(sessionId);
               });
  }
  if (options.abortAt) {
    atFraction(*context, window, total, *options.abortAt, [](const QString&) {
      finish({{"status", "aborted"}}, 1);
    });
  }

  // The last state of our session, kept here because a cancel removes it at once.
  auto last = std::make_shared<std::optional<SendSessionState>>();
  // When the receiver's answer let the files go: what follows is the upload alone.
  auto timer = std::make_shared<QElapsedTimer>();
  auto uploadFrom = std::make_shared<std::optional<qint64>>();
  context->send->watch(window, [last, timer, uploadFrom](const SendSessions& sessions) {
    for (const auto& [id, session] : sessions) {
      *last = session;
      if (!*uploadFrom && session.status == SessionStatus::sending) {
        *uploadFrom = timer->nsecsElapsed();
      }
    }
  });
  timer->start();
  const double cpuAtStart = cpuSeconds();
  auto sending = context->send->startSession(false, items, *target);
  co_await std::move(sending);
  const qint64 elapsed = timer->nsecsElapsed();
  const double seconds = double(elapsed) / 1e9;
  const double uploadSeconds = double(elapsed - uploadFrom->value_or(0)) / 1e9;
  const double transferCpuSeconds = cpuSeconds() - cpuAtStart;

  if (*cancelled) {
    // Cancelling removes the session at once; the receiver is told in the background.
    co_await sleepAsync(1000);
    finish({{"status", "canceledBySender"}}, 1);
  }
  if (!*last) finish({{"status", "unknown"}}, 1);
  nlohmann::ordered_json report = describe(**last);
  report["bytes"] = total;
  report["seconds"] = seconds;
  report["uploadSeconds"] = uploadSeconds;
  report["transferCpuSeconds"] = transferCpuSeconds;
  finish(std::move(report), (*last)->status == SessionStatus::finished ? 0 : 1);
}

}  // namespace
}  // namespace bryndle

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const auto options = bryndle::parse(app.arguments());
  if (!options) {
    std::fprintf(
        stderr,
        "usage: transfer_driver --to IP [--port N] [--http] [--file PATH]... "
        "[--folder PATH]... [--text T] [--cancel-at F | --abort-at F] [--wait-seconds N]\n");
    return 2;
  }
  QWidget window;
  auto running = bryndle::run(*options, &window);
  return app.exec();
}
