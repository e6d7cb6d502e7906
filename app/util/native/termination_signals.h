#pragma once

#include <QObject>

#include <functional>

namespace bryndle {

// Turns the system's requests to end the process (SIGTERM, SIGINT, SIGHUP) into an orderly end
// on the event loop, so that everything that cleans up on the way out runs: above all, the
// partial file of an upload still under way is deleted, as a cancel deletes it.
class TerminationSignals : public QObject {
 public:
  // `onSignal` runs on the thread that made this object; the default quits the application.
  // Only one instance watches at a time.
  explicit TerminationSignals(std::function<void(int)> onSignal = {}, QObject* parent = nullptr);
  ~TerminationSignals() override;

  bool isWatching() const { return watching_; }

 private:
  std::function<void(int)> onSignal_;
  bool watching_ = false;
};

}  // namespace bryndle
