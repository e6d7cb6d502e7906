#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

namespace bryndle {

struct AppContext;

// What opening the settings store tells the rest of start-up.
struct OpenedSettings {
  bool firstStart = false;
  bool portable = false;  // the settings file beside the executable is in use
};

// The steps of start-up that belong to other services: the sequence calls them in its fixed
// order, and each service takes the place of its step. Until then a step does nothing, and
// tests replace every step with a recording fake.
class StartUpSteps {
 public:
  // `window` is the runner's main window, which the window steps show or keep hidden.
  explicit StartUpSteps(QWidget* window = nullptr) : window_(window) {}
  virtual ~StartUpSteps() = default;

  // Before the first frame, in this order.
  virtual QCoro::Task<> loadNativeLibraries() { co_return; }
  // Answers whether the platform gave accent colours.
  virtual QCoro::Task<bool> readAccentColors() { co_return false; }
  virtual QCoro::Task<OpenedSettings> openSettingsStore(bool /*dynamicColorsAvailable*/) {
    co_return OpenedSettings{};
  }
  virtual QCoro::Task<> createSendToEntry() { co_return; }
  virtual QCoro::Task<> initTexts() { co_return; }
  // Hands the arguments to a copy that already runs; answers false on any failure, which is
  // the normal way on.
  virtual QCoro::Task<bool> handOverToRunningCopy(QStringList /*arguments*/) { co_return false; }
  // The running copy took over: this process ends with code 0.
  virtual void exitAfterHandOver();
  virtual QCoro::Task<> setUpTray() { co_return; }
  virtual QCoro::Task<> initWindowDimensions() { co_return; }
  // Remembers what to do with the window once it is ready: show it, or keep it in the tray.
  virtual void registerWindowReady(bool hidden);
  virtual QCoro::Task<> buildStateContainer(std::shared_ptr<AppContext> /*context*/) { co_return; }
  // Starts the worker threads and waits until they run.
  virtual QCoro::Task<> setUpWorkers(std::shared_ptr<AppContext> /*context*/) { co_return; }

  // The first view is in the window.
  virtual void windowReady();

  // After the first frame of a home page, in this order.
  virtual QCoro::Task<> startServerFromSettings(std::shared_ptr<AppContext> /*context*/) {
    co_return;
  }
  // Dispatched without waiting for the listener.
  virtual void startMulticastListener(std::shared_ptr<AppContext> /*context*/) {}
  // One connection per configured signalling server, dispatched without waiting.
  virtual void setUpSignalingConnections(std::shared_ptr<AppContext> /*context*/) {}
  virtual void showSnackbar(QPointer<QWidget> page, QString text);
  // A snackbar that stays long enough to read a path in it: what the start had to set aside.
  virtual void showNotice(QPointer<QWidget> page, QString text);
  // Something was added to the selection: the home page switches to its send tab.
  virtual void changeToSendTab(std::shared_ptr<AppContext> /*context*/) {}

 private:
  QPointer<QWidget> window_;
  bool windowReadyRegistered_ = false;
  bool hidden_ = false;
};

}  // namespace bryndle
