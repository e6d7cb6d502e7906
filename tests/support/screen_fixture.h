#pragma once

#include <QMainWindow>
#include <QStringList>

#include <memory>

#include "config/foundation/navigator.h"
#include "config/foundation/page_routes.h"
#include "config/init.h"
#include "config/skiffra_app.h"
#include "provider/app_context.h"
#include "support/event_loop.h"
#include "support/fake_plugins.h"
#include "support/fake_wake_lock.h"

namespace bryndle::test {

// Screens over real services with fakes at the seams: an application context with the fake
// plug-ins, the navigator, the page table and the screens' presenters, as start-up makes
// them. Services that a test needs beyond the context's own (settings, server, ...) are set
// on `context` before the root is built.
struct ScreenFixture {
  ScreenFixture() : context(std::make_shared<AppContext>()) {
    context->plugins = plugins.table();
    context->wakeLock = wakeLock;
    makeScreenFoundations(*context, nullptr);
    context->pageRoutes->homeFirstFrame = [this](QPointer<QWidget>, bool appStart) {
      postStarts.push_back(appStart);
    };
    context->pageRoutes->showSnackbar = [this](QPointer<QWidget>, QString text) {
      snackbars << text;
    };
  }
  ~ScreenFixture() {
    // The screens go before the services they read, as at the end of the program.
    window.reset();
  }

  // The root in a shown window of that size; answers it.
  SkiffraApp* showRoot(QSize size = QSize(500, 600), SkiffraApp::Options options = {}) {
    window = std::make_unique<QMainWindow>();
    root = new SkiffraApp(*context, std::move(options));
    window->setCentralWidget(root);
    window->resize(size);
    window->show();
    drainEvents();
    return root;
  }

  Navigator& navigator() { return *context->navigator; }
  // The names of the routes on the stack, bottom first.
  QStringList routeNames() const {
    QStringList names;
    for (ScreenRoute* route : context->navigator->routes()) names << route->name();
    return names;
  }

  FakePlugins plugins;
  std::shared_ptr<RecordingWakeLock> wakeLock = std::make_shared<RecordingWakeLock>();
  std::shared_ptr<AppContext> context;
  std::unique_ptr<QMainWindow> window;
  SkiffraApp* root = nullptr;
  // The app-start flag of every post-start sequence that ran, and every snackbar shown.
  std::vector<bool> postStarts;
  QStringList snackbars;
};

}  // namespace bryndle::test
