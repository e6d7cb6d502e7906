/*
 * Draws a large pressable card by hand, since QAbstractButton supplies the click, press and focus
 * behaviour but no look. Painting goes from back to front: gradient, press shade, focus ring,
 * picture, title chip, description. Sizes are worked out from the current texts and width at each
 * paint.
 */
#include "pages/home_action_card.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "pages/page_images.h"

namespace bryndle {
namespace {

// sizeHint in the header repeats this 240 as a literal, so the two must change together.
constexpr int kCardHeight = 240;
constexpr int kRadius = 20;
constexpr int kPadding = 24;

}  // namespace

HomeActionCard::HomeActionCard(QString title, QString description, QColor from, QColor to,
                               QString image, QWidget* parent)
    : QAbstractButton(parent),
      title_(std::move(title)),
      description_(std::move(description)),
      from_(from),
      to_(to),
      image_(std::move(image)) {
  setFixedHeight(kCardHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(title_);
}

// A repaint is enough, as the chip is measured while painting and the card's height is fixed. The
// accessible name has to follow the title by hand.
void HomeActionCard::setTexts(const QString& title, const QString& description) {
  title_ = title;
  description_ = description;
  setAccessibleName(title_);
  update();
}

void HomeActionCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(card, kRadius, kRadius);

  QLinearGradient gradient(card.topLeft(), card.bottomRight());
  gradient.setColorAt(0, from_);
  gradient.setColorAt(1, to_);
  painter.fillPath(shape, gradient);
  if (isDown()) painter.fillPath(shape, QColor(0, 0, 0, 30));
  if (hasFocus()) {
    painter.setPen(QPen(QColor(255, 255, 255, 200), 2));
    painter.drawPath(shape);
  }

  // The picture in the lower right, behind the texts.
  const int side = std::min(150, height() - 2 * kPadding);
  // At the fixed height of 240 the side is min(150, 240 - 48) = 150, so on a card 600 wide the
  // picture starts at x 426, y 66.
  const QRect picture(width() - kPadding - side, height() - kPadding - side, side, side);
  painter.drawPixmap(picture, pageImage(image_, picture.size(), std::nullopt, devicePixelRatioF()));

  // The title chip.
  QFont chipFont = font();
  chipFont.setPixelSize(16);
  chipFont.setWeight(QFont::DemiBold);
  painter.setFont(chipFont);
  const QFontMetrics chipMetrics(chipFont);
  // The text is centred, so the extra 28 and 14 leave 14 pixels at each end and 7 above and below.
  const QRect chip(kPadding, kPadding, chipMetrics.horizontalAdvance(title_) + 28,
                   chipMetrics.height() + 14);
  QPainterPath chipShape;
  chipShape.addRoundedRect(chip, chip.height() / 2.0, chip.height() / 2.0);
  painter.fillPath(chipShape, QColor(255, 255, 255, 235));
  painter.setPen(from_.darker(140));
  painter.drawText(chip, Qt::AlignCenter, title_);

  // The description, white, wrapped beside the picture.
  QFont textFont = font();
  textFont.setPixelSize(15);
  painter.setFont(textFont);
  painter.setPen(Qt::white);
  // Beside the picture, never under it.
  const int textWidth = std::clamp(width() - 2 * kPadding - side - 12, 120, 320);
  // A card 400 wide leaves 400 - 48 - 150 - 12 = 190 pixels for the text; from 530 on it stays at
  // 320. The height reaches down to the bottom padding.
  const QRect text(kPadding, chip.bottom() + 16, textWidth,
                   height() - chip.bottom() - 16 - kPadding);
  painter.drawText(text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, description_);
}

}  // namespace bryndle
