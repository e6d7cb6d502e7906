#pragma once

#include <stdexcept>

#include <QList>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "plugins/desktop_plugins.h"
#include "support/fake_installed_apps.h"

// The fakes only keep widget pointers: the services' tests use them without Qt Widgets.
class QWidget;

// Recording fakes of every desktop plug-in, for tests that build screens without a desktop.
// Each records what it was asked, answers what the test set, and lets the test raise the
// plug-in's signals as the desktop would.
namespace bryndle::test {

class FakeWindowFrame final : public plugins::WindowFramePlugin {
 public:
  void startDrag(QWidget* from) override { drags.push_back(from); }
  std::vector<QWidget*> drags;
};

class FakeConnectivity final : public plugins::ConnectivityPlugin {
 public:
  bool canWatch() const override { return watchable; }
  void change() { Q_EMIT changed(); }
  bool watchable = true;
};

class FakeDropTarget final : public plugins::DropTargetPlugin {
 public:
  void attach(QWidget* target) override { attached.push_back(target); }
  void enter(QWidget* target) { Q_EMIT entered(target); }
  void leave(QWidget* target) { Q_EMIT exited(target); }
  // A drop as the desktop reports it: the drag leaves the target, then the URLs arrive.
  void drop(QWidget* target, QList<QUrl> urls) {
    Q_EMIT exited(target);
    Q_EMIT dropped(target, std::move(urls));
  }
  std::vector<QWidget*> attached;
};

class FakeAccentColors final : public plugins::AccentColorsPlugin {
 public:
  std::optional<QColor> corePalette() const override {
    ++paletteAsked;
    if (paletteFails) throw std::runtime_error("no palette channel");
    return palette;
  }
  std::optional<QColor> accentColor() const override {
    ++accentAsked;
    return accent;
  }
  std::optional<QColor> palette;
  std::optional<QColor> accent;
  bool paletteFails = false;
  mutable int paletteAsked = 0;
  mutable int accentAsked = 0;
};

class FakeFileDialogs final : public plugins::FileDialogsPlugin {
 public:
  struct Opened {
    QWidget* parent;
    plugins::FileDialogRequest request;
    Done done;
  };
  void open(QWidget* parent, plugins::FileDialogRequest request, Done done) override {
    opened.push_back(Opened{parent, std::move(request), std::move(done)});
  }
  // Answers the oldest open dialog: the chosen paths, or nothing for a cancel.
  bool answer(std::optional<QStringList> paths) {
    if (opened.empty()) return false;
    Opened first = std::move(opened.front());
    opened.pop_front();
    if (first.done) first.done(std::move(paths));
    return true;
  }
  void clearTemporaryFiles() override {
    ++cleared;
    if (clearingFails) throw std::runtime_error("cannot clear");
  }
  std::deque<Opened> opened;
  int cleared = 0;
  bool clearingFails = false;
};

class FakeGallery final : public plugins::GalleryPlugin {
 public:
  bool isAvailable() const override { return available; }
  bool save(const QString& path) override {
    saved << path;
    return available;
  }
  struct Picking {
    QWidget* parent;
    plugins::MediaPickerRequest request;
    MediaPicked done;
  };
  void pickMedia(QWidget* parent, plugins::MediaPickerRequest request, MediaPicked done) override {
    pickings.push_back(Picking{parent, std::move(request), std::move(done)});
  }
  // Closes the oldest open picker with the chosen assets, or nothing for a cancel.
  bool answer(std::optional<std::vector<plugins::MediaAsset>> assets) {
    if (pickings.empty()) return false;
    Picking first = std::move(pickings.front());
    pickings.pop_front();
    if (first.done) first.done(std::move(assets));
    return true;
  }
  void clearFileCache() override { ++cacheCleared; }
  bool available = false;
  QStringList saved;
  std::deque<Picking> pickings;
  int cacheCleared = 0;
};

class FakeFolderOpener final : public plugins::FolderOpenerPlugin {
 public:
  bool openFolder(const QString& folder) override {
    opened << folder;
    return succeeds;
  }
  bool succeeds = true;
  QStringList opened;
};

class FakeClipboard final : public plugins::ClipboardPlugin {
 public:
  plugins::ClipboardContent read() const override {
    ++reads;
    return content;
  }
  void setText(const QString& text) override { written << text; }
  plugins::ClipboardContent content;
  mutable int reads = 0;
  QStringList written;
};

class FakePermissions final : public plugins::PermissionsPlugin {
 public:
  bool isGranted(plugins::Permission) const override { return granted; }
  void request(plugins::Permission permission, std::function<void(bool)> done) override {
    requested.push_back(permission);
    if (done) done(granted);
  }
  bool granted = true;
  std::vector<plugins::Permission> requested;
};

class FakeScreenInfo final : public plugins::ScreenInfoPlugin {
 public:
  std::vector<plugins::ScreenInfo> screens() const override { return list; }
  std::vector<plugins::ScreenInfo> list{
      {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 1.0, true}};
};

class FakeTray final : public plugins::TrayPlugin {
 public:
  bool isAvailable() const override { return available; }
  void setIcon(const QIcon&) override { ++iconsSet; }
  void setToolTip(const QString& text) override { toolTip = text; }
  void setMenu(std::vector<plugins::TrayMenuEntry> entries) override { menu = std::move(entries); }
  void show() override { visible = true; }
  void hide() override { visible = false; }
  void click() { Q_EMIT activated(); }
  void choose(const QString& id) { Q_EMIT menuEntryChosen(id); }
  bool available = true;
  bool visible = false;
  int iconsSet = 0;
  QString toolTip;
  std::vector<plugins::TrayMenuEntry> menu;
};

class FakeContentUris final : public plugins::ContentUrisPlugin {
 public:
  bool isContentUri(const QString& uri) const override {
    return uri.startsWith(QStringLiteral("content://"));
  }
};

class FakeUrlLauncher final : public plugins::UrlLauncherPlugin {
 public:
  bool launch(const QUrl& url) override {
    launched << url;
    return succeeds;
  }
  bool succeeds = true;
  QList<QUrl> launched;
};

class FakeWindowManager final : public plugins::WindowManagerPlugin {
 public:
  QRect geometry() const override { return rect; }
  void setGeometry(const QRect& geometry) override {
    rect = geometry;
    calls << QStringLiteral("setGeometry");
  }
  void setMinimumSize(const QSize& size) override { minimum = size; }
  void center() override { calls << QStringLiteral("center"); }
  bool isVisible() const override { return visible; }
  bool isMinimized() const override { return minimizedNow; }
  void show() override {
    visible = true;
    minimizedNow = false;
    calls << QStringLiteral("show");
    Q_EMIT shown();
  }
  void hide() override {
    visible = false;
    calls << QStringLiteral("hide");
    Q_EMIT hidden();
  }
  // The user dragged or resized the window to `to`.
  void moveTo(const QRect& to) {
    rect = to;
    Q_EMIT moved();
  }
  void focus() override { calls << QStringLiteral("focus"); }
  void minimize() override {
    minimizedNow = true;
    calls << QStringLiteral("minimize");
  }
  void setPreventClose(bool prevent) override { preventClose = prevent; }
  bool isPreventClose() const override { return preventClose; }
  void destroy() override { calls << QStringLiteral("destroy"); }
  void requestClose() { Q_EMIT closeRequested(); }

  QRect rect{100, 100, 500, 600};
  QSize minimum;
  bool visible = false;
  bool minimizedNow = false;
  bool preventClose = false;
  QStringList calls;
};

class FakeTaskbar final : public plugins::TaskbarPlugin {
 public:
  void setProgress(qint64 done, qint64 total) override { progress.emplace_back(done, total); }
  void setState(plugins::TaskbarState state) override { states.push_back(state); }
  std::vector<std::pair<qint64, qint64>> progress;
  std::vector<plugins::TaskbarState> states;
};

// One fake of each, and the plug-in table that points at them.
struct FakePlugins {
  FakeWindowFrame windowFrame;
  FakeConnectivity connectivity;
  FakeDropTarget dropTarget;
  FakeAccentColors accentColors;
  FakeFileDialogs fileDialogs;
  FakeGallery gallery;
  FakeFolderOpener folderOpener;
  FakeClipboard clipboard;
  FakePermissions permissions;
  FakeScreenInfo screenInfo;
  FakeTray tray;
  FakeContentUris contentUris;
  FakeUrlLauncher urlLauncher;
  FakeWindowManager windowManager;
  FakeTaskbar taskbar;
  FakeInstalledApps installedApps;

  plugins::DesktopPlugins table() {
    return plugins::DesktopPlugins{&windowFrame, &connectivity,  &dropTarget,   &accentColors,
                                   &fileDialogs, &gallery,       &folderOpener, &clipboard,
                                   &permissions, &screenInfo,    &tray,         &contentUris,
                                   &urlLauncher, &windowManager, &taskbar,      &installedApps};
  }
};

}  // namespace bryndle::test
