/*
 * Offers to open a saved file or its folder, and closes itself when a countdown runs out.
 * showOpenFileDialog supplies the launcher and the failure callback, then pushes the dialog; the
 * buttons work through that launcher. A one-second timer drives tick(), which updates the close
 * button or accepts the dialog, and done() stops the timer however the dialog finishes.
 */
#include "dialogs/open_file_dialog.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

#include <qcoro/qcorotask.h>

#include "config/foundation/navigator.h"
#include "dialogs/notice_dialogs.h"
#include "gen/locale_settings.h"
#include "plugins/desktop_plugins.h"

namespace bryndle {

// Only a reference is kept, so the plug-ins must outlive the launcher.
PluginDesktopLauncher::PluginDesktopLauncher(const plugins::DesktopPlugins& plugins)
    : plugins_(plugins) {}

// A missing plug-in gives false, just like a launch that failed.
bool PluginDesktopLauncher::openUrl(const QUrl& url) {
  return plugins_.urlLauncher && plugins_.urlLauncher->launch(url);
}

bool PluginDesktopLauncher::startDetached(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

OpenFileDialog::OpenFileDialog(const LocaleSettings& locale, QString path, FileType fileType,
                               bool savedToGallery, std::shared_ptr<DesktopLauncher> launcher,
                               std::function<void(const QString&)> cannotOpen, QWidget* parent)
    : AlertDialog(locale.translations().dialogs().openFile().title(), parent),
      locale_(locale),
      path_(std::move(path)),
      fileType_(fileType),
      launcher_(std::move(launcher)),
      cannotOpen_(std::move(cannotOpen)) {
  const Translations t = locale.translations();
  setObjectName(QStringLiteral("openFileDialog"));
  addText(t.dialogs().openFile().content());
  QPushButton* open = addAction(t.general().open(), QStringLiteral("openButton"));
  connect(open, &QPushButton::clicked, this, [this] {
    if (launcher_) openFile(*launcher_, fileType_, path_, cannotOpen_);
  });
  if (!savedToGallery) {
    QPushButton* show =
        addAction(t.dialogs().openFile().showInFolder(), QStringLiteral("showInFolderButton"));
    connect(show, &QPushButton::clicked, this, [this] {
      if (!launcher_) return;
      // For "/tmp/in/a.txt" this passes the folder "/tmp/in" and the name "a.txt".
      const QFileInfo info(path_);
      openFolder(*launcher_, info.absolutePath(), info.fileName());
    });
  }
  close_ = addAction(QString(), QStringLiteral("closeButton"));
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  updateCloseLabel();
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &OpenFileDialog::tick);
  timer_.start();
}

void OpenFileDialog::tick() {
  // Being hidden at a tick ends the countdown for good, as only the constructor starts the timer.
  if (!isVisible()) {
    timer_.stop();
    return;
  }
  // Four ticks take the label from 5 to 1 and the fifth closes the dialog, so "(0)" is never
  // shown.
  if (remaining_ <= 1) {
    timer_.stop();
    accept();
    return;
  }
  --remaining_;
  updateCloseLabel();
}

void OpenFileDialog::updateCloseLabel() {
  close_->setText(locale_.translations().general().close() +
                  QStringLiteral(" (%1)").arg(remaining_));
}

// QDialog's accept() and reject() both end here, so no tick follows a close.
void OpenFileDialog::done(int result) {
  timer_.stop();
  AlertDialog::done(result);
}

void showOpenFileDialog(const OpenFileDialogDependencies& dependencies, const QString& path,
                        FileType fileType, bool savedToGallery,
                        std::shared_ptr<DesktopLauncher> launcher) {
  if (!launcher) launcher = std::make_shared<PluginDesktopLauncher>(dependencies.plugins);
  // Copied because the callback runs after this function has returned, when `dependencies` may be
  // gone.
  const DialogDependencies dialogs = dependencies.dialogs;
  auto* dialog = new OpenFileDialog(dialogs.locale, path, fileType, savedToGallery,
                                    std::move(launcher), [dialogs](const QString& failed) {
                                      // The task is discarded: the notice is pushed during the
                                      // call and nobody waits for it to close.
                                      static_cast<void>(openCannotOpenFileDialog(dialogs, failed));
                                    });
  dialogs.navigator->push(
      std::make_unique<ScreenRoute>(QStringLiteral("openFileDialog"), RouteKind::dialog, dialog));
}

}  // namespace bryndle
