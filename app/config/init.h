#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

#include "common/util/traced_error.h"
#include "config/start_up_steps.h"
#include "engine/engine_host.h"
#include "plugins/desktop_plugins.h"
#include "provider/app_context.h"

namespace bryndle {

// The library's entry: starts the start-up sequence in the host's window and returns once it
// is under way; the rest runs on the event loop. Answers 0.
int main(engine::EngineHost& host);
// The same with the given steps in place of the application's own.
int main(engine::EngineHost& host, std::shared_ptr<StartUpSteps> steps);

// Everything before the first frame. Answers the application context, or nothing when a copy
// that already runs took over the arguments (this process then ends). Throws when start-up
// cannot go on. The navigator and the screens' presenters are made before the services, so
// that the services are built with them; `window` is what they bring forward.
QCoro::Task<std::shared_ptr<AppContext>> preInit(QStringList arguments,
                                                 std::shared_ptr<StartUpSteps> steps,
                                                 plugins::DesktopPlugins plugins = {},
                                                 QPointer<QWidget> window = nullptr);

// The navigator, the page table and the screens' presenters on it, in `context`, before any
// service is built; `window` is what the receive presenter brings forward without the
// window-management plug-in.
void makeScreenFoundations(AppContext& context, QPointer<QWidget> window);

// After the first frame of every home page: server, discovery and signalling; `appStart` is
// set for the first home page only, which also reads the start arguments into the selection.
QCoro::Task<> postInit(QPointer<QWidget> homePage, std::shared_ptr<AppContext> context,
                       bool appStart, std::shared_ptr<StartUpSteps> steps);

// Puts the error screen in place of the application and shows the window.
void showInitErrorApp(QWidget* window, CaughtError error);

// Reads the start arguments into the selection; when that added something, the home page
// switches to its send tab.
QCoro::Task<> handleAppStartArguments(QStringList arguments, std::shared_ptr<AppContext> context,
                                      std::shared_ptr<StartUpSteps> steps);

}  // namespace bryndle
