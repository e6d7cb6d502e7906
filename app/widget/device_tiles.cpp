/*
 * Builds the card rows of a device list: one for a found device, and one that stands in while
 * there is none to show. Both hand an icon, a shrinking one-line title and an empty subtitle
 * widget to a shared card, then fill the subtitle themselves, with painted badges or with a stack
 * of two pages. Badges and style sheets hold colours as fixed values, so palette and language
 * change events recompute them along with the texts. The placeholder also follows the
 * nearby-devices state, switching its pages first and its texts after. Both rows keep a reference
 * to the locale settings, which must outlive them.
 */
#include "widget/device_tiles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

#include "common/util/peer_text.h"
#include "config/foundation/theme.h"
#include "gen/locale_settings.h"
#include "widget/animations.h"
#include "widget/buttons.h"
#include "widget/controls.h"
#include "widget/flow_layout.h"
#include "widget/shown_text.h"

namespace bryndle {
namespace {

// Shared by the device row and every icon of the placeholder, so that both kinds of row have the
// same icon column.
constexpr int kDeviceIconSize = 46;
constexpr int kTitleSize = 20;
constexpr int kBadgeGap = 10;
// Counted on both sides in the size hints and taken off again when painting; the two must agree,
// or a badge at its preferred width would cut its own label.
constexpr int kBadgePadding = 8;

QFont pixelFont(const QFont& base, int pixels) {
  QFont font = base;
  font.setPixelSize(pixels);
  return font;
}

}  // namespace

DeviceBadge::DeviceBadge(const QColor& background, const QColor& foreground, const QString& label,
                         QWidget* parent)
    : QLabel(parent) {
  setObjectName(QStringLiteral("deviceBadge"));
  setTextFormat(Qt::PlainText);
  setText(label);
  // Maximum lets a layout squeeze the badge down to minimumSizeHint() but not stretch it past its
  // label.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setColors(background, foreground);
}

void DeviceBadge::setColors(const QColor& background, const QColor& foreground) {
  background_ = background;
  foreground_ = foreground;
  update();
}

QSize DeviceBadge::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  return QSize(textWidth(font(), text()) + 2 * kBadgePadding, metrics.height());
}

// The smaller of the two widths is taken so that a label shorter than the sample, such as "X",
// does not get a minimum above its preferred width.
QSize DeviceBadge::minimumSizeHint() const {
  const int few = fontMetrics().horizontalAdvance(QStringLiteral("Ab…")) + 2 * kBadgePadding;
  return QSize(std::min(few, sizeHint().width()), sizeHint().height());
}

void DeviceBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath plate;
  plate.addRoundedRect(QRectF(rect()), 5, 5);
  painter.fillPath(plate, background_);
  painter.setPen(foreground_);
  const QRect room = rect().adjusted(kBadgePadding, 0, -kBadgePadding, 0);
  // Measured with the same textWidth() as sizeHint(), so a badge given its full preferred width
  // shows the label uncut.
  const QString shown = textWidth(font(), text()) <= room.width()
                            ? text()
                            : fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
  painter.drawText(room, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

// A base of 30 gives 18; a base of 20 gives 12, raised to 14; a base of 12 would be raised to 14
// too, but the outer min keeps it at 12.
int FittedLabel::defaultFloor(int basePixelSize) {
  return std::min(basePixelSize, std::max(14, basePixelSize * 3 / 5));
}

FittedLabel::FittedLabel(int basePixelSize, QWidget* parent)
    : QLabel(parent), base_(basePixelSize), floor_(defaultFloor(basePixelSize)) {
  setTextFormat(Qt::PlainText);
  setFont(pixelFont(font(), base_));
  // Ignored makes the layout disregard the text's width: a long title takes the width that is left
  // and shrinks into it instead of widening the row.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void FittedLabel::setFloorPixelSize(int pixels) {
  // The floor must not exceed the base, as fit() uses the two as the lower and upper bound of a
  // clamp.
  floor_ = std::clamp(pixels, 1, base_);
  update();
}

// The height comes from the label's own font, which stays at the base size, so a row does not
// change height when its title shrinks.
QSize FittedLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

// Worked out anew on each call from the present text, font and width, so nothing has to be
// invalidated on a resize, and painting, the tooltip and the getters agree.
FittedLabel::Fit FittedLabel::fit() const {
  Fit fit{pixelFont(font(), base_), text(), false};
  // One line whatever the text holds: a peer's alias may carry line breaks.
  fit.shown.replace(QLatin1Char('\n'), QLatin1Char(' '))
      .replace(QLatin1Char('\r'), QLatin1Char(' '));
  const int room = std::max(0, contentsRect().width());
  const int natural = QFontMetrics(fit.font).horizontalAdvance(fit.shown);
  // Empty text measures 0 and leaves here, before the division by the natural width.
  if (natural <= room || natural <= 0) return fit;
  // Sizes do not scale the width exactly: from the estimate, step down until it fits.
  int size = std::clamp(base_ * room / natural, floor_, base_);
  // With base 20, floor 14 and a natural width of 200, a room of 150 starts the search at 15. A
  // room of 100 gives 10, which is clamped to 14, so the loop is skipped and the text is cut.
  fit.font.setPixelSize(size);
  while (size > floor_ && QFontMetrics(fit.font).horizontalAdvance(fit.shown) > room)
    fit.font.setPixelSize(--size);
  const QFontMetrics metrics(fit.font);
  if (metrics.horizontalAdvance(fit.shown) > room) {
    fit.shown = elidedShownText(metrics, fit.shown, Qt::ElideRight, room);
    fit.elided = true;
  }
  return fit;
}

int FittedLabel::shownPixelSize() const { return fit().font.pixelSize(); }

bool FittedLabel::isElided() const { return fit().elided; }

// Answers tooltip requests only while no tooltip has been set on the label; one that was set is
// left to QLabel.
bool FittedLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (fit().elided) {
      QToolTip::showText(help->globalPos(), literalToolTip(text()), this);
    } else {
      // Nothing is cut, so a tooltip still on screen is taken down, and ignoring the event lets Qt
      // offer it to the parent widget.
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QLabel::event(event);
}

void FittedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const Fit shown = fit();
  painter.setFont(shown.font);
  style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(),
                        isEnabled(), shown.shown, foregroundRole());
}

// The three widgets become children of the tile once its layout holds them, so callers pass them
// without a parent and must not delete them.
CustomListTile::CustomListTile(QWidget* icon, QWidget* title, QWidget* subtitle, int padding,
                               QWidget* parent)
    : QFrame(parent), icon_(icon), title_(title), subtitle_(subtitle) {
  setObjectName(QStringLiteral("customListTile"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(padding, padding, padding, padding);
  row->setSpacing(15);
  row->addWidget(icon, 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout;
  column->setSpacing(5);
  column->addWidget(title);
  column->addWidget(subtitle);
  // The stretch gives the text column all the width the icon leaves, which the title needs because
  // it asks for none itself.
  row->addLayout(column, 1);
  applyColors();
}

void CustomListTile::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) applyColors();
}

void CustomListTile::applyColors() {
  const ColorScheme& colors = appColorScheme();
  // A light theme's card is the surface lifted by a trace of the primary colour, as a raised
  // card is; a dark one takes the secondary container colour.
  const QColor card =
      secondaryContainerIfDark(colors).value_or(mixColors(colors.surface, colors.primary, 0.05));
  // In a style sheet Qt writes a class's namespace with "--" for "::". The type selector also
  // matches derived tiles, while the labels inside keep their own background.
  const QString sheet = QStringLiteral(
                            "bryndle--CustomListTile { background-color: %1;"
                            " border-radius: 10px; }")
                            .arg(card.name());
  // Setting a style sheet restyles the tile and its children and can raise further change events,
  // so an unchanged sheet is not set again.
  if (styleSheet() != sheet) setStyleSheet(sheet);
}

QColor deviceBadgeBackground() {
  return mixColors(appColorScheme().secondaryContainer, Qt::white, 0.3);
}

QColor deviceBadgeForeground() { return appColorScheme().onSecondaryContainer; }

DeviceListTile::DeviceListTile(const Device& device, std::optional<QString> nameOverride,
                               const LocaleSettings& texts, QWidget* parent)
    : CustomListTile(new IconLabel(deviceTypeIcon(device.deviceType), kDeviceIconSize),
                     new FittedLabel(kTitleSize), new QWidget, 15, parent),
      device_(device),
      nameOverride_(std::move(nameOverride)),
      texts_(texts) {
  setObjectName(QStringLiteral("deviceListTile"));
  // The cast holds because this constructor itself gave the base a FittedLabel as title.
  title_ = static_cast<FittedLabel*>(titleWidget());
  title_->setObjectName(QStringLiteral("deviceTitle"));
  // A peer's alias: plain text, whatever it holds, isolated from what is around it.
  title_->setText(displayPeerText(nameOverride_.value_or(device_.alias)));
  // A wrapping row: a long model moves to a line of its own instead of widening the tile.
  auto* badges = new FlowLayout(kBadgeGap, subtitleWidget());
  // Created without text; retranslate() at the end of the constructor fills it in.
  transport_ = new DeviceBadge(deviceBadgeBackground(), deviceBadgeForeground(), QString());
  transport_->setObjectName(QStringLiteral("deviceBadge"));
  badges->addWidget(transport_);
  if (device_.deviceModel) {
    model_ = new DeviceBadge(deviceBadgeBackground(), deviceBadgeForeground(),
                             displayPeerText(*device_.deviceModel));
    badges->addWidget(model_);
  }
  retranslate();
}

QList<DeviceBadge*> DeviceListTile::badges() const {
  QList<DeviceBadge*> result{transport_};
  if (model_) result << model_;
  return result;
}

// The base recolours the card, but the badges paint with colours they store, so new ones are
// pushed to them here.
void DeviceListTile::changeEvent(QEvent* event) {
  CustomListTile::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) retranslate();
  if (event->type() == QEvent::PaletteChange)
    for (DeviceBadge* badge : badges())
      badge->setColors(deviceBadgeBackground(), deviceBadgeForeground());
}

// Only the transport badge holds translated text; the name and model are the device's own data.
void DeviceListTile::retranslate() {
  const auto widgets = texts_.translations().widgets();
  transport_->setText(device_.ip ? widgets.lanHttp() : widgets.webRtc());
}

// Static because it runs while the base class is still being constructed. The constructor
// therefore looks up the two pages in the holder afterwards.
QWidget* DevicePlaceholderListTile::makeIcon(const AnimationSwitch& animations) {
  auto* holder = new QWidget;
  holder->setFixedSize(kDeviceIconSize, kDeviceIconSize);
  auto* stack = new QStackedLayout(holder);
  stack->setContentsMargins(0, 0, 0, 0);
  std::vector<QWidget*> icons;
  for (DeviceType type : {DeviceType::mobile, DeviceType::desktop, DeviceType::web,
                          DeviceType::headless, DeviceType::server})
    icons.push_back(new IconLabel(deviceTypeIcon(type), kDeviceIconSize));
  auto* slideshow =
      new OpacitySlideshow(std::move(icons), std::chrono::milliseconds(3000),
                           std::chrono::milliseconds(300), animations.enabled(), &animations);
  slideshow->setObjectName(QStringLiteral("placeholderSlideshow"));
  auto* idleIcon = new IconLabel(MaterialIcon::devicesOther, kDeviceIconSize);
  idleIcon->setObjectName(QStringLiteral("placeholderIdleIcon"));
  idleIcon->setColor(Qt::gray);
  stack->addWidget(slideshow);
  stack->addWidget(idleIcon);
  return holder;
}

DevicePlaceholderListTile::DevicePlaceholderListTile(Service<NearbyDevicesState>& nearby,
                                                     const AnimationSwitch& animations,
                                                     const LocaleSettings& texts, QWidget* parent)
    : CustomListTile(makeIcon(animations), new FittedLabel(kTitleSize), new QWidget, 15, parent),
      animations_(animations),
      texts_(texts) {
  setObjectName(QStringLiteral("devicePlaceholder"));
  slideshow_ = iconWidget()->findChild<OpacitySlideshow*>();
  // Looked up by name, since the slideshow is built from IconLabels too and a search by type alone
  // could find one of those.
  idleIcon_ = iconWidget()->findChild<IconLabel*>(QStringLiteral("placeholderIdleIcon"));
  title_ = static_cast<FittedLabel*>(titleWidget());
  title_->setObjectName(QStringLiteral("placeholderTitle"));
  auto* subtitleStack = new QStackedLayout(subtitleWidget());
  subtitleStack->setContentsMargins(0, 0, 0, 0);
  scanningBadges_ = new QWidget;
  auto* badges = new FlowLayout(kBadgeGap, scanningBadges_);
  // Plate and text share one half-transparent colour and the labels are spaces, whose number just
  // sets the width of the two empty plates.
  QColor blank = deviceBadgeForeground();
  blank.setAlphaF(0.5f);
  badges->addWidget(new DeviceBadge(blank, blank, QString(7, QLatin1Char(' '))));
  badges->addWidget(new DeviceBadge(blank, blank, QString(14, QLatin1Char(' '))));
  hint_ = new QLabel;
  hint_->setObjectName(QStringLiteral("placeholderHint"));
  hint_->setTextFormat(Qt::PlainText);
  // On one line the hint is wider than the narrowest window's column.
  hint_->setWordWrap(true);
  hint_->setFont(pixelFont(hint_->font(), 14));
  hint_->setStyleSheet(QStringLiteral("color: gray;"));
  subtitleStack->addWidget(scanningBadges_);
  subtitleStack->addWidget(hint_);

  // Subscribed last, as follow() uses the slideshow, the idle icon, the title and both subtitle
  // pages. The second lambda keeps a reference to the service, which must outlive this tile.
  nearby.watch(this, [this](const NearbyDevicesState& state) { follow(state); });
  connect(&animations_, &AnimationSwitch::changed, this,
          [this, &nearby](bool) { follow(nearby.state()); });
  follow(nearby.state());
}

// A palette change goes through retranslate() as well, because the title's colour is written into
// its style sheet there.
void DevicePlaceholderListTile::changeEvent(QEvent* event) {
  CustomListTile::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
    retranslate();
}

void DevicePlaceholderListTile::follow(const NearbyDevicesState& state) {
  // Every device found changes the state; the row changes only when scanning starts or ends
  // (restyling it on each of a flood of devices held the event loop).
  const bool scanning = state.runningFavoriteScan || !state.runningIps.empty();
  // scanning_ starts out false, so without followed_ a first state with no scan running would
  // count as unchanged and leave the title and hint without text.
  if (followed_ && scanning == scanning_) return;
  followed_ = true;
  scanning_ = scanning;
  // With animations off the icons still take turns, only without the fade.
  slideshow_->setRunning(scanning_);
  // Icon and subtitle are separate stacks and are switched together. The casts rely on makeIcon()
  // and the constructor having given both parents a QStackedLayout.
  static_cast<QStackedLayout*>(slideshow_->parentWidget()->layout())
      ->setCurrentWidget(scanning_ ? static_cast<QWidget*>(slideshow_) : idleIcon_);
  static_cast<QStackedLayout*>(hint_->parentWidget()->layout())
      ->setCurrentWidget(scanning_ ? scanningBadges_ : static_cast<QWidget*>(hint_));
  retranslate();
}

// Reads scanning_, so follow() must store the new value before calling it. The hint is set even
// while its page is hidden and is then ready when scanning ends.
void DevicePlaceholderListTile::retranslate() {
  const auto widgets = texts_.translations().widgets();
  title_->setText(scanning_ ? widgets.scanning() : widgets.noDevices());
  const QColor titleColor = scanning_ ? appColorScheme().primary : QColor(Qt::darkGray);
  title_->setStyleSheet(QStringLiteral("color: %1;").arg(titleColor.name()));
  hint_->setText(widgets.sameNetwork());
}

}  // namespace bryndle
