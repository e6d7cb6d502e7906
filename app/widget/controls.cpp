/*
 * Builds the small widgets that pages are put together from. Icon buttons hold a picture in a
 * fixed colour and make it again in refresh() when the palette changes, while the progress bar
 * reads the scheme at each paint. What the user does leaves as a signal or through a callback
 * given at construction. Of the two labels, one lays its text out by the same routine for
 * measuring and for painting; the other keeps the full text apart from the shown one and cuts it
 * again when its text, mode, width or font changes.
 */
#include "widget/controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "common/util/peer_text.h"
#include "config/foundation/theme.h"
#include "gen/locale_settings.h"
#include "widget/shown_text.h"

namespace bryndle {

QString literalToolTip(const QString& text) {
  // Without the hidden marks, so that a name cannot read backwards in its tooltip either.
  return QStringLiteral("<qt>%1</qt>").arg(withoutHiddenMarks(text).toHtmlEscaped());
}

CustomBackButton::CustomBackButton(const LocaleSettings& texts, QWidget* parent)
    : QToolButton(parent), texts_(texts) {
  setObjectName(QStringLiteral("backButton"));
  setAutoRaise(true);
  setIconSize(QSize(24, 24));
  connect(this, &QToolButton::clicked, this, &CustomBackButton::backRequested);
  refresh();
}

void CustomBackButton::changeEvent(QEvent* event) {
  QToolButton::changeEvent(event);
  // The icon's colour, the arrow's direction and the tooltip's words are copies taken in
  // refresh(), so a change of any of their sources has to take them again.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::LayoutDirectionChange)
    refresh();
}

void CustomBackButton::refresh() {
  const MaterialIcon arrow =
      layoutDirection() == Qt::RightToLeft ? MaterialIcon::arrowForward : MaterialIcon::arrowBack;
  setIcon(materialIcon(arrow, palette().color(QPalette::WindowText)));
  setToolTip(texts_.translations().widgets().back().toHtmlEscaped());
}

CustomIconButton::CustomIconButton(MaterialIcon icon, QWidget* parent)
    : QToolButton(parent), icon_(icon) {
  setAutoRaise(true);
  setIconSize(QSize(24, 24));
  // A padding fix above zero counts as a desktop. The style sheet names the vertical padding
  // first: 16 above and below there, 8 at the sides.
  const bool desktop = desktopPaddingFix() > 0;
  setStyleSheet(QStringLiteral("QToolButton { padding: %1px %2px; border-radius: 20px; }")
                    .arg(desktop ? 16 : 8)
                    .arg(8));
  refresh();
}

void CustomIconButton::changeEvent(QEvent* event) {
  QToolButton::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) refresh();
}

// The colour comes from the scheme, not from the palette: the palette change is only the sign to
// look again, so the scheme must already be the new one when it arrives.
void CustomIconButton::refresh() { setIcon(materialIcon(icon_, appColorScheme().onSurface)); }

PageBar::PageBar(const QString& title, const LocaleSettings& texts, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("pageBar"));
  setFixedHeight(56);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 16, 0);
  row->setSpacing(16);
  // Made without a parent, like the title: addWidget() hands both to the bar, which then owns
  // them.
  back_ = new CustomBackButton(texts);
  connect(back_, &CustomBackButton::backRequested, this, &PageBar::backRequested);
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("pageTitle"));
  title_->setTextFormat(Qt::PlainText);
  QFont font = title_->font();
  font.setPixelSize(22);
  title_->setFont(font);
  setTitle(title);
  row->addWidget(back_);
  row->addWidget(title_, 1);
}

void PageBar::setTitle(const QString& title) { title_->setText(title); }

CustomProgressBar::CustomProgressBar(double progress, int cornerRadius, QWidget* parent)
    : QWidget(parent), progress_(std::clamp(progress, 0.0, 1.0)), radius_(cornerRadius) {
  setObjectName(QStringLiteral("progressBar"));
  setFixedHeight(10);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CustomProgressBar::setProgress(double progress) {
  const double next = std::clamp(progress, 0.0, 1.0);
  // Compared after clamping: going from 1.2 to 1.5 repaints nothing, as both are 1.0.
  if (next == progress_) return;
  progress_ = next;
  update();
}

void CustomProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& colors = appColorScheme();
  QPainterPath track;
  track.addRoundedRect(QRectF(rect()), radius_, radius_);
  // A short bar cannot hold the full corner radius: at 1% of 100 pixels it is 1 pixel wide and
  // nearly square. The clip keeps it from sticking out of the track's rounded end.
  painter.setClipPath(track);
  painter.fillPath(track, colors.surfaceVariant);
  QRectF done(rect());
  done.setWidth(done.width() * progress_);
  QPainterPath bar;
  bar.addRoundedRect(done, radius_, radius_);
  painter.fillPath(bar, colors.primary);
}

LabeledCheckbox::LabeledCheckbox(const QString& label, bool value,
                                 std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  box_ = new QCheckBox;
  // Set before the signal is connected, so the starting value does not call back. Later calls of
  // setChecked() from code do, since toggled() reports those too.
  box_->setChecked(value);
  label_ = new QLabel(label);
  label_->setTextFormat(Qt::PlainText);
  row->addWidget(box_);
  row->addWidget(label_, 1);
  connect(box_, &QCheckBox::toggled, this, [onChanged = std::move(onChanged)](bool checked) {
    if (onChanged) onChanged(checked);
  });
}

CustomDropdownButton::CustomDropdownButton(QList<std::pair<QString, QVariant>> items,
                                           const QVariant& current,
                                           std::function<void(const QVariant&)> onChanged,
                                           QWidget* parent)
    : QComboBox(parent) {
  for (const auto& [label, value] : items) addItem(label, value);
  const int index = findData(current);
  // A value that is not in the list gives -1; the combo box then stays on its first item, which it
  // selected by itself when that was added.
  if (index >= 0) setCurrentIndex(index);
  // activated() reports only the user's choice, also when the same item is chosen again;
  // setCurrentIndex() from code does not call back.
  connect(this, &QComboBox::activated, this, [this, onChanged = std::move(onChanged)](int index) {
    const QVariant value = itemData(index);
    if (value.isValid() && onChanged) onChanged(value);
  });
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
  full_ = text;
  // sizeHint() measures the full text, which can change while the shown cut stays the same, so the
  // layout is told here and not left to setText().
  updateGeometry();
  elide();
}

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  // MinimumExpanding makes the hinted height a floor: a layout may add to it but not squeeze lines
  // away.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int WrappingLabel::layOut(QTextLayout& layout, int width) const {
  QString shown = text();
  // QTextLayout breaks lines at the line separator, not at a newline character.
  shown.replace(u'\n', QChar::LineSeparator);
  layout.setText(shown);
  layout.setFont(font());
  QTextOption option(alignment());
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  const qreal leading = fontMetrics().leading();
  qreal y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // Once the margins are taken off, the room can be zero or less; a line still gets one pixel.
    line.setLineWidth(std::max(1, width));
    y += leading;
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return static_cast<int>(std::ceil(y));
}

// The margins come off the width before the layout and go back onto the height: with margin() 4
// and no contents margins, a width of 200 lays out in 192 and adds 8 to the height.
int WrappingLabel::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  QTextLayout layout;
  return layOut(layout, width - m.left() - m.right() - 2 * margin()) + m.top() + m.bottom() +
         2 * margin();
}

QSize WrappingLabel::sizeHint() const {
  // As wide as its longest line wants; its height follows the width it gets.
  const QMargins m = contentsMargins();
  int widest = 0;
  for (const QString& line : text().split(u'\n'))
    widest = std::max(widest, fontMetrics().horizontalAdvance(line));
  const int width = widest + m.left() + m.right() + 2 * margin();
  return QSize(width, heightForWidth(width));
}

QSize WrappingLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  return QSize(fontMetrics().horizontalAdvance(QStringLiteral("MMMM")) + m.left() + m.right(),
               fontMetrics().height() + m.top() + m.bottom());
}

void WrappingLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // This is the same width that heightForWidth() arrives at, so lines break where they were
  // measured. Another width here could draw more lines than the label has height for.
  const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  QTextLayout layout;
  layOut(layout, room.width());
  painter.setPen(palette().color(foregroundRole()));
  layout.draw(&painter, room.topLeft());
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
  mode_ = mode;
  elide();
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

QSize ElidedLabel::sizeHint() const {
  // Measured on the full text: a hint taken from the shown text would shrink with every cut.
  return QSize(fontMetrics().horizontalAdvance(full_), QLabel::sizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) elide();
}

void ElidedLabel::elide() {
  const QString shown =
      elidedShownText(fontMetrics(), full_, mode_, std::max(0, contentsRect().width()));
  // A new text makes the label ask for a new layout, which can resize it and lead back here; an
  // unchanged cut ends that round.
  if (shown != text()) setText(shown);
  setToolTip(shown == full_ ? QString() : literalToolTip(full_));
}

}  // namespace bryndle
