#pragma once

#include <QObject>

#include <functional>
#include <optional>

namespace bryndle {

// The application's life-cycle states as the screens know them.
enum class AppLifecycleState { detached, resumed, inactive, hidden, paused };

// Qt's application states: active is resumed, inactive inactive, hidden hidden, suspended
// paused.
AppLifecycleState lifecycleStateOf(Qt::ApplicationState state);

// Hands every change of the application's life cycle to its callback while it exists: Qt's
// application state changes, and detached when the program is about to end.
class LifeCycleWatcher : public QObject {
  Q_OBJECT
 public:
  using Callback = std::function<void(AppLifecycleState)>;
  explicit LifeCycleWatcher(Callback callback, QObject* parent = nullptr);

 private:
  Callback callback_;
};

}  // namespace bryndle
