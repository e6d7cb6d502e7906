/*
 * Lays out the phone home screen: a fixed header above a scrolling column with a send card and a
 * receive card. Presses on the three controls are passed on as this widget's own signals, so what
 * they lead to is decided by whoever connects. Texts and the settings icon are not set where the
 * widgets are made but in retranslate() and updateIcons(), which the constructor calls last and
 * changeEvent() repeats when the language or the palette changes.
 */
#include "pages/mobile_home_layout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/foundation/color_scheme.h"
#include "gen/locale_settings.h"
#include "pages/home_action_card.h"
#include "pages/page_images.h"

namespace bryndle {
namespace {

constexpr int kHeaderHeight = 56;
constexpr int kCardGap = 20;

// The grey area under the header: a shade apart from the header's page colour, darker in the
// light theme and lighter in the dark one.
class CardsArea : public QWidget {
 protected:
  // The shade is worked out at each paint, so a new palette needs no extra handling. A white page
  // has lightness 255 and is mixed with black; a page at 128 or below is mixed with white.
  void paintEvent(QPaintEvent*) override {
    const QColor page = palette().color(QPalette::Base);
    QPainter(this).fillRect(rect(),
                            mixColors(page, page.lightness() > 128 ? Qt::black : Qt::white, 0.05));
  }
};

}  // namespace

MobileHomeLayout::MobileHomeLayout(const LocaleSettings& locale, QWidget* parent)
    : QWidget(parent), locale_(locale) {
  setObjectName(QStringLiteral("mobileHomeLayout"));

  header_ = new QWidget;
  header_->setObjectName(QStringLiteral("homeHeader"));
  header_->setFixedHeight(kHeaderHeight);
  header_->setAutoFillBackground(true);
  header_->setBackgroundRole(QPalette::Base);
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("homeTitle"));
  title_->setTextFormat(Qt::PlainText);
  QFont titleFont = title_->font();
  titleFont.setPixelSize(22);
  titleFont.setWeight(QFont::Bold);
  title_->setFont(titleFont);
  settingsButton_ = new QToolButton;
  settingsButton_->setObjectName(QStringLiteral("settingsButton"));
  settingsButton_->setAutoRaise(true);
  // The 56 pixel header less its 6 pixel margins above and below leaves exactly these 44 pixels.
  settingsButton_->setFixedSize(44, 44);
  settingsButton_->setIconSize(QSize(24, 24));
  connect(settingsButton_, &QToolButton::clicked, this, &MobileHomeLayout::settingsPressed);
  auto* headerLayout = new QHBoxLayout(header_);
  headerLayout->setContentsMargins(20, 6, 8, 6);
  headerLayout->addWidget(title_, 1);
  headerLayout->addWidget(settingsButton_);

  // Both cards start without texts; retranslate() fills them in.
  sendCard_ = new HomeActionCard({}, {}, QColor(0x1e, 0x6f, 0xe0), QColor(0x4f, 0xb3, 0xf6),
                                 QStringLiteral("folder"));
  sendCard_->setObjectName(QStringLiteral("sendCard"));
  connect(sendCard_, &HomeActionCard::clicked, this, &MobileHomeLayout::sendPressed);
  receiveCard_ = new HomeActionCard({}, {}, QColor(0x1f, 0x9d, 0x55), QColor(0x62, 0xd2, 0x8e),
                                    QStringLiteral("download"));
  receiveCard_->setObjectName(QStringLiteral("receiveCard"));
  connect(receiveCard_, &HomeActionCard::clicked, this, &MobileHomeLayout::receivePressed);

  auto* cards = new CardsArea;
  cards->setObjectName(QStringLiteral("homeCards"));
  auto* cardsLayout = new QVBoxLayout(cards);
  cardsLayout->setContentsMargins(20, 20, 20, 20);
  cardsLayout->setSpacing(kCardGap);
  cardsLayout->addWidget(sendCard_);
  cardsLayout->addWidget(receiveCard_);
  // The stretch takes the spare height, so the cards stay at the top on a tall screen.
  cardsLayout->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("homeScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the cards area grow to the viewport's size, so the grey fills the whole space under the
  // header; otherwise it would keep its own preferred size.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(cards);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header_);
  layout->addWidget(scroll, 1);

  // Both calls use the title, the button and the cards, so they must stay after the creation of
  // all of them.
  retranslate();
  updateIcons();
}

void MobileHomeLayout::retranslate() {
  const Translations texts = locale_.translations();
  title_->setText(texts.app().productName());
  // A tooltip is treated as rich text when its string looks like markup, hence the escaping; the
  // accessible name is plain and takes the string as it is.
  settingsButton_->setToolTip(texts.home().settings().toHtmlEscaped());
  settingsButton_->setAccessibleName(texts.home().settings());
  sendCard_->setTexts(texts.home().sendFiles(), texts.home().sendFilesDescription());
  receiveCard_->setTexts(texts.home().receiveFiles(), texts.home().receiveFilesDescription());
}

void MobileHomeLayout::updateIcons() {
  // The colour is painted into the icon's pixmaps, so the icon can't follow the palette by itself
  // and has to be built again.
  settingsButton_->setIcon(
      pageIcon(QStringLiteral("more_vertical"), palette().color(QPalette::WindowText)));
}

void MobileHomeLayout::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) retranslate();
  if (event->type() == QEvent::PaletteChange) updateIcons();
}

}  // namespace bryndle
