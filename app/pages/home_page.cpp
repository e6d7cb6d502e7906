/*
 * Runs the home screen: it stacks the card layout, a drag overlay and a window drag strip by hand,
 * and opens further pages through the navigator. The width and the drag state together decide
 * which of the upper layers show, and both lead to updateWidthClass. A drop travels from the
 * plugin's signal to a coroutine that adds the paths to the selection and then opens the send
 * screen. That coroutine may outlive the page, so it holds the page weakly and the selection
 * strongly.
 */
#include "pages/home_page.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>
#include <vector>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/traced_error.h"
#include "config/foundation/first_frame.h"
#include "config/foundation/navigator.h"
#include "config/foundation/page_routes.h"
#include "gen/locale_settings.h"
#include "pages/mobile_home_layout.h"
#include "pages/page_frame.h"
#include "pages/page_images.h"
#include "plugins/desktop_plugins.h"
#include "provider/selected_sending_files_notifier.h"
#include "widget/window_drag_strip.h"

namespace bryndle {

constexpr int kMobileBelow = 700;
constexpr int kDesktopFrom = 800;
constexpr int kDragStripHeight = 40;

// 699 is mobile, 700 to 799 is between, and 800 is desktop.
WidthClass widthClassOf(int width) {
  if (width < kMobileBelow) return WidthClass::mobile;
  if (width >= kDesktopFrom) return WidthClass::desktop;
  return WidthClass::between;
}

// Covers the page while items are dragged over the window.
class DragOverlay : public QWidget {
 public:
  DragOverlay(const LocaleSettings& locale, QWidget* parent) : QWidget(parent), locale_(locale) {
    setObjectName(QStringLiteral("dragOverlay"));
    // The overlay lies above the page's widgets, so mouse events have to pass through it to reach
    // them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_ = new QLabel;
    icon_->setObjectName(QStringLiteral("dragOverlayIcon"));
    icon_->setAlignment(Qt::AlignCenter);
    text_ = new QLabel;
    text_->setObjectName(QStringLiteral("dragOverlayText"));
    text_->setTextFormat(Qt::PlainText);
    text_->setAlignment(Qt::AlignCenter);
    QFont font = text_->font();
    font.setPixelSize(22);
    text_->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(icon_);
    layout->addSpacing(16);
    layout->addWidget(text_);
    layout->addStretch(1);
    refresh();
  }

  QString text() const { return text_->text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor background = palette().color(QPalette::Window);
    background.setAlphaF(0.95f);
    painter.fillRect(rect(), background);
  }
  // The text depends on the language and the icon is tinted with the palette's text colour, so
  // either change makes both stale.
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
      refresh();
  }

 private:
  void refresh() {
    text_->setText(locale_.translations().sendTab().placeItems());
    icon_->setPixmap(pageImage(QStringLiteral("drop"), QSize(128, 128),
                               palette().color(QPalette::WindowText), devicePixelRatioF()));
  }

  const LocaleSettings& locale_;
  QLabel* icon_;
  QLabel* text_;
};

namespace {

Logger selectionLog() { return Logger(logger_names::selectedSendingFiles); }

// One folder dropped alone becomes a directory action; a folder dropped together with a file takes
// the file branch like its neighbour. Both parameters are taken by value because the coroutine
// needs them after it suspends. Exceptions pass on to handleDrop.
QCoro::Task<> addDroppedPaths(std::shared_ptr<SelectedSendingFilesNotifier> selection,
                              std::vector<QString> paths) {
  if (paths.size() == 1 && QFileInfo(paths.front()).isDir()) {
    AddDirectoryAction action{paths.front()};
    co_await selection->dispatchAsync(std::move(action));
    co_return;
  }
  std::vector<PickedFile> files;
  files.reserve(paths.size());
  for (const QString& path : paths) files.push_back(pickedFileAt(path));
  AddFilesAction<PickedFile> action{std::move(files), &CrossFileConverters::convertPickedFile};
  co_await selection->dispatchAsync(std::move(action));
}

}  // namespace

// All three child widgets must exist before the closing updateWidthClass call, which uses the
// overlay and the strip. Navigator, page table, drop target and selection may each be null, and
// are tested where they are used.
HomePage::HomePage(Dependencies dependencies, HomeTab initialTab, bool appStart, QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      initialTab_(initialTab),
      appStart_(appStart) {
  setObjectName(QStringLiteral("homePage"));
  layout_ = new MobileHomeLayout(dependencies_.locale, this);
  overlay_ = new DragOverlay(dependencies_.locale, this);
  overlay_->hide();
  // The frame plugin is held weakly, so a drag that starts after it is gone does nothing.
  strip_ = new WindowDragStrip(this, [frame = QPointer<plugins::WindowFramePlugin>(
                                          dependencies_.plugins.windowFrame)](QWidget* from) {
    if (frame) frame->startDrag(from);
  });
  strip_->hide();

  // Lets eventFilter see when the button moves or changes size, which the page's own resizeEvent
  // does not tell.
  layout_->settingsButton()->installEventFilter(this);
  connect(layout_, &MobileHomeLayout::settingsPressed, this, &HomePage::openSettings);
  connect(layout_, &MobileHomeLayout::sendPressed, this, &HomePage::openSendFiles);
  connect(layout_, &MobileHomeLayout::receivePressed, this, &HomePage::openReceiveFiles);

  // The drop target covers the whole page at every width.
  if (plugins::DropTargetPlugin* target = dependencies_.plugins.dropTarget) {
    // The signals name the widget under the drag, so each handler below first checks that it is
    // this page.
    target->attach(this);
    connect(target, &plugins::DropTargetPlugin::entered, this, [this](QWidget* over) {
      if (over == this) setDragging(true);
    });
    connect(target, &plugins::DropTargetPlugin::exited, this, [this](QWidget* over) {
      if (over == this) setDragging(false);
    });
    connect(target, &plugins::DropTargetPlugin::dropped, this,
            [this](QWidget* over, QList<QUrl> urls) {
              if (over != this) return;
              setDragging(false);
              // The task is not awaited here: it starts at once and carries on after this handler
              // returns. The weak pointer lets it notice that the page has gone.
              handleDrop(QPointer<HomePage>(this), std::move(urls));
            });
  }

  // Once the root has put the page in place: after its first frame (or, in a hidden window,
  // at once) the post-start sequence runs.
  QTimer::singleShot(0, this, [this] {
    // Read when the timer fires rather than in the constructor, so a homeFirstFrame set on the
    // shared page table in the meantime is still found.
    const auto postStart =
        dependencies_.pageRoutes ? dependencies_.pageRoutes->homeFirstFrame : nullptr;
    if (!postStart) return;
    // The page may be destroyed before its first frame, hence the weak pointer and the test before
    // the call. The start flag is copied for the same reason.
    runAfterFirstFrame(this, [page = QPointer<HomePage>(this), postStart, appStart = appStart_] {
      if (page) postStart(QPointer<QWidget>(page.data()), appStart);
    });
  });
  updateWidthClass();
}

HomePage::~HomePage() = default;

// The layers overlap, so they are placed by hand: the layout and overlay fill the page and the
// strip takes the top 40 pixels.
void HomePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layout_->setGeometry(rect());
  overlay_->setGeometry(rect());
  strip_->setGeometry(0, 0, width(), kDragStripHeight);
  updateWidthClass();
}

// Settles the visibility of both upper layers in one place. During a drag, a width of 650 shows
// neither, 750 shows the overlay alone, and 900 shows both. The strip is raised after the overlay
// and so ends up above it.
void HomePage::updateWidthClass() {
  widthClass_ = widthClassOf(width());
  overlay_->setVisible(dragging_ && widthClass_ != WidthClass::mobile);
  strip_->setVisible(widthClass_ == WidthClass::desktop);
  overlay_->raise();
  if (strip_->isVisible()) {
    keepSettingsButtonFree();
    strip_->raise();
  }
}

// The strip starts at the page's top left corner, so the button's rectangle in page coordinates is
// also right in the strip's own.
void HomePage::keepSettingsButtonFree() {
  QToolButton* button = layout_->settingsButton();
  strip_->keepFree(QRect(button->mapTo(this, QPoint(0, 0)), button->size()));
}

bool HomePage::eventFilter(QObject* watched, QEvent* event) {
  // The button settles in its place after the page's own resize, as its layouts run.
  if (watched == layout_->settingsButton() &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    keepSettingsButtonFree();
  // The event is only observed; the button still receives it.
  return QWidget::eventFilter(watched, event);
}

// Goes through updateWidthClass because the overlay needs both a drag and a width that is not
// mobile.
void HomePage::setDragging(bool dragging) {
  dragging_ = dragging;
  updateWidthClass();
}

// Static and given a QPointer, so that it can finish adding the items when the page is destroyed
// during the wait. Each way out past the first test emits dropHandled, as long as the page still
// exists.
QCoro::Task<> HomePage::handleDrop(QPointer<HomePage> page, QList<QUrl> urls) {
  if (!page) co_return;
  std::vector<QString> paths;
  for (const QUrl& url : urls) {
    // Other URLs are skipped one by one: two files dropped with a web link add the two files.
    if (url.isLocalFile()) paths.push_back(url.toLocalFile());
  }
  // Copied before the wait, since the page may be gone afterwards; the shared pointer keeps the
  // selection alive until the end.
  std::shared_ptr<SelectedSendingFilesNotifier> selection =
      page->dependencies_.selectedSendingFiles;
  // A null selection ends the same way as a drop without local files: nothing is added, no send
  // screen opens, and waiting listeners are still told.
  if (paths.empty() || !selection) {
    selectionLog().warning(QStringLiteral("A drop held no local file; nothing was added"));
    Q_EMIT page->dropHandled();
    co_return;
  }
  std::optional<QString> failure;
  try {
    co_await addDroppedPaths(selection, std::move(paths));
  } catch (...) {
    // The text is kept past the handler, so a failed add ends in a log line and the signal instead
    // of an exception leaving the task.
    failure = currentExceptionText();
  }
  if (failure) {
    selectionLog().warning(QStringLiteral("Could not add the dropped items"), failure);
  } else {
    selectionLog().fine(
        QStringLiteral("Dropped items added; %1 selected").arg(selection->state().size()));
  }
  // From here on the page is touched again, so it is tested a second time. The send screen is
  // opened before the signal, and only if the add succeeded.
  if (!page) co_return;
  if (!failure) page->openSendScreen();
  Q_EMIT page->dropHandled();
}

// Unlike openSendFiles, this pushes the bare send page without a PageFrame, and does nothing when
// the page table has no sendTab.
void HomePage::openSendScreen() {
  if (!dependencies_.navigator || !dependencies_.pageRoutes || !dependencies_.pageRoutes->sendTab)
    return;
  // The send screen alone, without app bar: the user leaves it with Esc.
  auto route = std::make_unique<ScreenRoute>(QStringLiteral("send"), RouteKind::page,
                                             dependencies_.pageRoutes->sendTab());
  dependencies_.navigator->push(std::move(route), PageTransition::platformDefault);
}

// Only a missing navigator stops this; without a settingsTab function the frame is still pushed,
// with a null body.
void HomePage::openSettings() {
  if (!dependencies_.navigator) return;
  QWidget* body = dependencies_.pageRoutes && dependencies_.pageRoutes->settingsTab
                      ? dependencies_.pageRoutes->settingsTab()
                      : nullptr;
  // The title is passed as a function that reads the locale at each call, so it is not tied to the
  // language in use when the page opens.
  auto* frame = new PageFrame(
      *dependencies_.navigator,
      [locale = &dependencies_.locale] { return locale->translations().home().settings(); }, body,
      PageFrame::BarStyle::white);
  frame->setObjectName(QStringLiteral("settingsPage"));
  dependencies_.navigator->push(
      std::make_unique<ScreenRoute>(QStringLiteral("settings"), RouteKind::page, frame),
      PageTransition::slideFromRight);
}

// Takes the same steps as openSettings, with the send page as the body and a transparent bar.
void HomePage::openSendFiles() {
  if (!dependencies_.navigator) return;
  QWidget* body = dependencies_.pageRoutes && dependencies_.pageRoutes->sendTab
                      ? dependencies_.pageRoutes->sendTab()
                      : nullptr;
  auto* frame = new PageFrame(
      *dependencies_.navigator,
      [locale = &dependencies_.locale] { return locale->translations().home().sendFiles(); }, body,
      PageFrame::BarStyle::transparent);
  frame->setObjectName(QStringLiteral("mobileSendPage"));
  dependencies_.navigator->push(
      std::make_unique<ScreenRoute>(QStringLiteral("mobileSend"), RouteKind::page, frame),
      PageTransition::slideFromRight);
}

// The third page of this pattern: the body is made anew by receiveTab for each opening, or is null
// when there is none.
void HomePage::openReceiveFiles() {
  if (!dependencies_.navigator) return;
  QWidget* body = dependencies_.pageRoutes && dependencies_.pageRoutes->receiveTab
                      ? dependencies_.pageRoutes->receiveTab()
                      : nullptr;
  auto* frame = new PageFrame(
      *dependencies_.navigator,
      [locale = &dependencies_.locale] { return locale->translations().home().receiveFiles(); },
      body, PageFrame::BarStyle::transparent);
  frame->setObjectName(QStringLiteral("mobileReceivePage"));
  dependencies_.navigator->push(
      std::make_unique<ScreenRoute>(QStringLiteral("mobileReceive"), RouteKind::page, frame),
      PageTransition::slideFromRight);
}

}  // namespace bryndle
