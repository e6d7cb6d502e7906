#pragma once

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

#include "provider/home_page_controller.h"

namespace bryndle {

class DragOverlay;
class LocaleSettings;
class MobileHomeLayout;
class Navigator;
struct PageRoutes;
class SelectedSendingFilesNotifier;
class WindowDragStrip;

namespace plugins {
struct DesktopPlugins;
}

// The window's width classes: mobile below 700 logical pixels, desktop from 800, neither in
// between.
enum class WidthClass { mobile, between, desktop };
WidthClass widthClassOf(int width);

// The first page of the stack: the two cards and the settings button, the drop target for
// files dragged onto the window, and, after its first frame, the post-start sequence.
class HomePage : public QWidget {
  Q_OBJECT
 public:
  // What the page uses; the services must outlive it. Without the navigator or the page table
  // no page opens.
  struct Dependencies {
    Navigator* navigator = nullptr;
    const LocaleSettings& locale;
    // The pages the cards open, and the post-start sequence.
    std::shared_ptr<PageRoutes> pageRoutes;
    // The window frame and the drop target.
    const plugins::DesktopPlugins& plugins;
    // Where a drop adds its files; null: a drop adds nothing.
    std::shared_ptr<SelectedSendingFilesNotifier> selectedSendingFiles;
  };

  // `appStart` is set for the first home page only.
  HomePage(Dependencies dependencies, HomeTab initialTab, bool appStart, QWidget* parent = nullptr);
  ~HomePage() override;

  HomeTab initialTab() const { return initialTab_; }
  bool appStart() const { return appStart_; }
  bool isDragging() const { return dragging_; }
  WidthClass widthClass() const { return widthClass_; }
  MobileHomeLayout* layoutWidget() const { return layout_; }

  // What a drop does with the URLs it carried: local files only; one existing folder is
  // added as a folder, anything else as files; then the send screen opens. Runs to its end
  // even when the page goes meanwhile (the page is then not touched).
  static QCoro::Task<> handleDrop(QPointer<HomePage> page, QList<QUrl> urls);
  // Pushes the "Send Files" page, as its card does.
  void openSendFiles();

 Q_SIGNALS:
  // A drop was handled to its end (added or refused), for those who wait on it.
  void dropHandled();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setDragging(bool dragging);
  void updateWidthClass();
  void keepSettingsButtonFree();
  void openSettings();
  void openReceiveFiles();
  void openSendScreen();

  Dependencies dependencies_;
  HomeTab initialTab_;
  bool appStart_;
  bool dragging_ = false;
  WidthClass widthClass_ = WidthClass::mobile;
  MobileHomeLayout* layout_;
  DragOverlay* overlay_;
  WindowDragStrip* strip_;
};

}  // namespace bryndle
