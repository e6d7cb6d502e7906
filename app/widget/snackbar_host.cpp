/*
 * Keeps at most one label at the bottom of a widget and removes it when a one-shot timer runs out.
 * showSnackBar walks up the parents to the nearest host and calls show, which replaces the label,
 * places it and starts the timer anew. The host is a direct child of its area, which is how it is
 * found again, and it filters the area's events to keep the label in place and on top.
 */
#include "widget/snackbar_host.h"

#include <QEvent>
#include <QWidget>

#include "config/foundation/theme.h"

namespace bryndle {
namespace {

constexpr int kMargin = 12;
constexpr int kMaxSnackbarWidth = 560;

}  // namespace

SnackbarHost::SnackbarHost(QWidget* area) : QObject(area), area_(area) {
  setObjectName(QStringLiteral("snackbarHost"));
  area_->installEventFilter(this);
  hideTimer_.setSingleShot(true);
  connect(&hideTimer_, &QTimer::timeout, this, &SnackbarHost::hide);
}

SnackbarHost* SnackbarHost::of(QWidget* area) {
  // Direct children only, so that the host of a page nested inside this area is not taken for the
  // area's own.
  if (auto* existing = area->findChild<SnackbarHost*>(QString(), Qt::FindDirectChildrenOnly))
    return existing;
  return new SnackbarHost(area);
}

void SnackbarHost::show(const QString& text, std::chrono::milliseconds duration) {
  hide();
  const ColorScheme& colors = appColorScheme();
  auto* bar = new QLabel(area_);
  bar->setObjectName(QStringLiteral("snackbar"));
  // Snackbar texts can carry a peer's or a file's words (an error text): never markup.
  bar->setTextFormat(Qt::PlainText);
  bar->setText(text);
  bar->setWordWrap(true);
  // Margins rather than style-sheet padding, so that heightForWidth counts them.
  bar->setContentsMargins(16, 14, 16, 14);
  bar->setStyleSheet(QStringLiteral("QLabel#snackbar { background-color: %1; color: %2;"
                                    " border-radius: 4px; }")
                         .arg(colors.inverseSurface.name(), colors.onInverseSurface.name()));
  // Set before place, which does nothing while current_ is null.
  current_ = bar;
  place();
  bar->show();
  bar->raise();
  hideTimer_.start(duration);
}

void SnackbarHost::hide() {
  hideTimer_.stop();
  if (current_) {
    // Gone at once, so that only one snackbar ever exists; nothing of its own is running.
    delete current_.data();
    current_ = nullptr;
  }
}

bool SnackbarHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_ && event->type() == QEvent::Resize) place();
  if (watched == area_ && event->type() == QEvent::ChildAdded && current_) current_->raise();
  return QObject::eventFilter(watched, event);
}

void SnackbarHost::place() {
  if (!current_) return;
  // An area 400 wide gives 376 and one 1000 wide gives 560; under 24 the inner max stops at 0
  // instead of going negative.
  const int width = std::min(kMaxSnackbarWidth, std::max(0, area_->width() - 2 * kMargin));
  const int height = std::max(48, current_->heightForWidth(width));
  current_->setGeometry((area_->width() - width) / 2, area_->height() - height - kMargin, width,
                        height);
}

void showSnackBar(QWidget* context, const QString& text, std::chrono::milliseconds duration) {
  if (!context) return;
  for (QWidget* area = context; area; area = area->parentWidget()) {
    if (auto* host = area->findChild<SnackbarHost*>(QString(), Qt::FindDirectChildrenOnly)) {
      host->show(text, duration);
      return;
    }
  }
  SnackbarHost::of(context->window())->show(text, duration);
}

}  // namespace bryndle
