#pragma once

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "provider/home_page_controller.h"

namespace bryndle {

struct AppContext;
class DragOverlay;
class MobileHomeLayout;
class WindowDragStrip;

// The window's width classes: mobile below 700 logical pixels, desktop from 800, neither in
// between.
enum class WidthClass { mobile, between, desktop };
WidthClass widthClassOf(int width);

// The first page of the stack: the two cards and the settings button, the drop target for
// files dragged onto the window, and, after its first frame, the post-start sequence.
class HomePage : public QWidget {
  Q_OBJECT
 public:
  // `context` must outlive the page. `appStart` is set for the first home page only.
  HomePage(AppContext& context, HomeTab initialTab, bool appStart, QWidget* parent = nullptr);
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

  AppContext& context_;
  HomeTab initialTab_;
  bool appStart_;
  bool dragging_ = false;
  WidthClass widthClass_ = WidthClass::mobile;
  MobileHomeLayout* layout_;
  DragOverlay* overlay_;
  WindowDragStrip* strip_;
};

}  // namespace bryndle
