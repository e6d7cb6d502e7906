/*
 * Paints the settings page's switches, rows and cards by hand and keeps them in step with a
 * SettingsTabController. The NewSettingsTab constructor builds three cards, subscribes to the
 * controller and starts reading the version. After that a state change runs refresh(), and a
 * language change runs refreshTexts(), which ends in refresh(). Input goes the other way: rows
 * open dialogs that share the tab's controller, while the HTTPS switch writes straight to the
 * settings service. The coroutines here check a QPointer before touching members after a wait,
 * because the tab may be gone by then.
 */
#include "pages/settings_tab.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <exception>

#include "config/foundation/color_scheme.h"
#include "config/foundation/theme.h"
#include "gen/locale_settings.h"
#include "pages/page_images.h"
#include "pages/settings_dialogs.h"
#include "plugins/url_launcher_plugin.h"
#include "provider/settings_service.h"
#include "util/app_version.h"
#include "widget/controls.h"
#include "widget/responsive.h"
#include "widget/snackbar_host.h"

namespace bryndle {
namespace {

// Shown until the version is known, and when it cannot be read.
const QString kFallbackVersion = QStringLiteral("1.0.32.20");

constexpr int kIconBoxSize = 36;
constexpr int kRowPadding = 15;
// Cards and the rows' hover overlay share this radius, so the overlay of a first or last row fits
// the card's rounded corners.
constexpr int kCardRadius = 12;

QColor subtitleColour(const ColorScheme& scheme) { return scheme.onSurfaceVariant; }

// Dark schemes that supply a secondary container blend the surface with it; the others blend with
// the surface variant, in a different proportion.
QColor cardColour(const ColorScheme& scheme) {
  if (const std::optional<QColor> dark = secondaryContainerIfDark(scheme))
    return mixColors(scheme.surface, *dark, 0.35);
  return mixColors(scheme.surface, scheme.surfaceVariant, 0.45);
}

// The row's leading icon on a small rounded plate tinted with the primary colour.
class TintedIconBox : public QWidget {
 public:
  TintedIconBox(MaterialIcon icon, QWidget* parent) : QWidget(parent), icon_(icon) {
    setFixedSize(kIconBoxSize, kIconBoxSize);
    // Mouse events fall through to the row below, so a press on the icon still counts as a press
    // on the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = appColorScheme();
    QColor tint = scheme.primary;
    tint.setAlphaF(0.14);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(plate, tint);
    const int size = 20;
    // Centres the icon: (36 - 20) / 2 = 8 pixels are left free on each side.
    const QRect iconRect((width() - size) / 2, (height() - size) / 2, size, size);
    // The pixmap is requested for the screen's pixel ratio so that it stays sharp on scaled
    // displays.
    painter.drawPixmap(iconRect,
                       materialIconPixmap(icon_, size, scheme.primary, devicePixelRatioF()));
  }

 private:
  MaterialIcon icon_;
};

QLabel* rowLabel(const QString& objectName, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  // Plain text keeps markup characters in a label from being read as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Inside a row (a button) a label would take the button's text colour.
  label->setForegroundRole(QPalette::WindowText);
  return label;
}

}  // namespace

QUrl privacyPolicyUrl() { return QUrl(QStringLiteral("https://bryndle.example/privacy")); }
QUrl termsOfServiceUrl() { return QUrl(QStringLiteral("https://bryndle.example/terms")); }

// Contains no wait, so the task is finished as soon as it is called; it is a coroutine to fit the
// type of Options::version. A name of "2.1" and a build number of "7" give "2.1 (7)".
QCoro::Task<QString> readVersionText() {
  co_return appVersionName() + QStringLiteral(" (") + appBuildNumber() + QLatin1Char(')');
}

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
  // A checkable button flips its own state on a click and passes the new state to clicked(bool),
  // which is what the HTTPS handler receives.
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(sizeHint());
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& scheme = appColorScheme();
  // The one-pixel inset leaves room for the two-pixel outline, which is centred on the path. At 52
  // x 32 the track is 50 x 30, so the radius is 15 and the ends are half circles.
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  const qreal radius = track.height() / 2;
  QPainterPath trackPath;
  trackPath.addRoundedRect(track, radius, radius);
  if (isChecked()) {
    painter.fillPath(trackPath, isEnabled() ? scheme.primary : scheme.outlineVariant);
    const qreal thumb = 24;
    // With the track's right edge at 51, the knob spans x 23 to 47 and y 4 to 28.
    const QRectF knob(track.right() - 4 - thumb, track.center().y() - thumb / 2, thumb, thumb);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.onPrimary);
    painter.drawEllipse(knob);
  } else {
    painter.fillPath(trackPath, scheme.surfaceVariant);
    painter.setPen(QPen(scheme.outline, 2));
    painter.drawPath(trackPath);
    const qreal thumb = 16;
    // The smaller "off" knob spans x 9 to 25 and y 8 to 24, and so sits at the opposite end of the
    // track.
    const QRectF knob(track.left() + 8, track.center().y() - thumb / 2, thumb, thumb);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.outline);
    painter.drawEllipse(knob);
  }
  if (hasFocus()) {
    painter.setPen(QPen(scheme.primary, 1, Qt::DotLine));
    // Clears the knob's brush; otherwise the focus outline would be filled and cover the switch.
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
  }
}

SettingsListTile::SettingsListTile(MaterialIcon icon, QWidget* trailing, QWidget* parent)
    : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(kRowPadding, 12, kRowPadding, 12);
  layout->setSpacing(kRowPadding);
  iconBox_ = new TintedIconBox(icon, this);
  layout->addWidget(iconBox_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = rowLabel(QStringLiteral("tileTitle"), this);
  subtitle_ = new ElidedLabel(this);
  subtitle_->setObjectName(QStringLiteral("tileSubtitle"));
  subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
  subtitle_->setForegroundRole(QPalette::WindowText);
  // Hidden until setSubtitle() gets some text, so a row without a subtitle keeps its title centred
  // and takes no extra height.
  subtitle_->hide();
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  layout->addLayout(texts, 1);
  if (trailing) {
    // Makes the row the owner, so the control is destroyed with it. The control does not get the
    // mouse-transparent attribute of the labels, so it takes its own clicks and the row is not
    // pressed by them.
    trailing->setParent(this);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
  } else {
    chevron_ = new IconLabel(MaterialIcon::chevronRight, 24, this);
    chevron_->setObjectName(QStringLiteral("tileChevron"));
    chevron_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(chevron_, 0, Qt::AlignVCenter);
  }
  // Has to come after the labels and the optional chevron exist, since it sets the colours on
  // them.
  applyColours();
}

void SettingsListTile::setTitle(const QString& title) {
  title_->setText(title);
  // The title is a child label and not the button's own text, so assistive tools need the name set
  // separately.
  setAccessibleName(title);
}

QLabel* SettingsListTile::subtitleLabel() const { return subtitle_; }

void SettingsListTile::setSubtitle(const QString& subtitle) {
  subtitle_->setFullText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
  setAccessibleDescription(subtitle);
}

// Colours are stored in the children's palettes, not looked up while painting, so they must be set
// again when the theme changes. chevron_ stays null in a row with a trailing control.
void SettingsListTile::applyColours() {
  const ColorScheme& scheme = appColorScheme();
  QPalette grey = subtitle_->palette();
  grey.setColor(QPalette::WindowText, subtitleColour(scheme));
  subtitle_->setPalette(grey);
  QPalette plain = title_->palette();
  plain.setColor(QPalette::WindowText, scheme.onSurface);
  title_->setPalette(plain);
  if (chevron_) chevron_->setColor(subtitleColour(scheme));
  QFont titleFont = font();
  titleFont.setWeight(QFont::Medium);
  title_->setFont(titleFont);
}

void SettingsListTile::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  // applyColours() changes the palettes of child widgets only, so it does not bring this event
  // back to the row itself.
  if (event->type() == QEvent::PaletteChange) applyColours();
}

void SettingsListTile::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void SettingsListTile::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void SettingsListTile::focusInEvent(QFocusEvent* event) {
  // Only focus that the keyboard moved here is drawn; a click draws its own press.
  keyboardFocus_ =
      event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  // The base handler schedules a repaint, so unlike the hover handlers this one needs no update()
  // of its own.
  QAbstractButton::focusInEvent(event);
}

void SettingsListTile::focusOutEvent(QFocusEvent* event) {
  keyboardFocus_ = false;
  QAbstractButton::focusOutEvent(event);
}

void SettingsListTile::keyPressEvent(QKeyEvent* event) {
  // A row is pressed with Enter as well as with the space bar.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Shows the row pressed for a moment and then emits clicked, so Enter takes the same path as
    // the mouse.
    animateClick();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void SettingsListTile::paintEvent(QPaintEvent*) {
  // A row at rest paints nothing and lets the card's background show through.
  if (!hovered_ && !isDown() && !keyboardFocus_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor overlay = appColorScheme().onSurface;
  // Pressed wins over hovered: a row that is both gets 0.10, while hover or keyboard focus alone
  // gives 0.05.
  overlay.setAlphaF(isDown() ? 0.10 : 0.05);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
  painter.fillPath(path, overlay);
}

SettingsCard::SettingsCard(QWidget* parent) : QFrame(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

// The card takes ownership of the row through its layout. The cast relies on the constructor
// having installed a QVBoxLayout, so the card's layout must not be replaced by another kind.
void SettingsCard::addRow(QWidget* row) {
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  // The counter is compared before it goes up: the first call sees 0 and adds no line, the second
  // sees 1 and adds one. Four rows therefore get three dividers.
  if (rows_++ > 0) {
    // A thin line from the titles' start to the card's end.
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("settingsDivider"));
    divider->setFixedHeight(1);
    // The fill uses the palette's Window colour, which is why the line's colour is stored under
    // that role here and in paintEvent().
    divider->setAutoFillBackground(true);
    divider->setContentsMargins(0, 0, 0, 0);
    auto* holder = new QWidget(this);
    auto* holderLayout = new QHBoxLayout(holder);
    // Matches the row's own layout: padding 15, icon 36 and spacing 15 put both the title and the
    // line at x = 66. The indent is on a holder widget so that the line itself starts there.
    holderLayout->setContentsMargins(kRowPadding + kIconBoxSize + kRowPadding, 0, 0, 0);
    holderLayout->addWidget(divider);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, appColorScheme().outlineVariant);
    divider->setPalette(line);
    layout->addWidget(holder);
  }
  layout->addWidget(row);
}

void SettingsCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
  painter.fillPath(path, cardColour(appColorScheme()));
  // The dividers follow the theme: their colour is read again on every paint.
  for (QFrame* divider : findChildren<QFrame*>(QStringLiteral("settingsDivider"))) {
    QPalette line = divider->palette();
    // Setting a palette triggers another repaint, so it is done only when the colour really
    // differs and not on each paint.
    if (line.color(QPalette::Window) != appColorScheme().outlineVariant) {
      line.setColor(QPalette::Window, appColorScheme().outlineVariant);
      divider->setPalette(line);
    }
  }
}

NewSettingsTab::NewSettingsTab(Dependencies dependencies, Options options, QWidget* parent)
    : QWidget(parent),
      locale_(*dependencies.locale),
      navigator_(dependencies.navigator),
      settings_(dependencies.controller.settings),
      urlLauncher_(dependencies.urlLauncher),
      showError_(dependencies.controller.showError),
      showEncryptionDisabled_(std::move(dependencies.showEncryptionDisabled)) {
  setObjectName(QStringLiteral("settingsTab"));
  // The controller's dependencies are moved away here. The settings pointer and showError were
  // copied in the initialiser list before that and must not be read from the parameter afterwards.
  controller_ = new SettingsTabController(std::move(dependencies.controller), this);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* list =
      new ResponsiveListView(600, QMargins(15, 10, 15, 20), QMargins(15, 20, 15, 30), this);
  list->setObjectName(QStringLiteral("settingsList"));
  outer->addWidget(list);

  auto* appInfo = new SettingsCard;
  appInfo->setObjectName(QStringLiteral("appInfoCard"));
  // This card holds a logo and a text instead of rows, so its layout is filled directly; addRow()
  // would add dividers and the card would have no inner margins.
  auto* appInfoLayout = static_cast<QVBoxLayout*>(appInfo->layout());
  appInfoLayout->setContentsMargins(15, 20, 15, 20);
  appInfoLayout->setSpacing(10);
  logo_ = new QLabel(appInfo);
  logo_->setObjectName(QStringLiteral("appLogo"));
  logo_->setFixedSize(80, 80);
  logo_->setPixmap(
      pageImage(QStringLiteral("logo"), QSize(80, 80), std::nullopt, devicePixelRatioF()));
  // Fits the image to the fixed 80 x 80 label whatever size the pixmap has.
  logo_->setScaledContents(true);
  appInfoLayout->addWidget(logo_, 0, Qt::AlignHCenter);
  version_ = rowLabel(QStringLiteral("versionText"), appInfo);
  version_->setAlignment(Qt::AlignCenter);
  appInfoLayout->addWidget(version_);
  list->addWidget(appInfo);
  list->addSpacing(15);

  auto* network = new SettingsCard;
  network->setObjectName(QStringLiteral("networkSettingsCard"));
  server_ = new SettingsListTile(MaterialIcon::router);
  server_->setObjectName(QStringLiteral("serverTile"));
  alias_ = new SettingsListTile(MaterialIcon::edit);
  alias_->setObjectName(QStringLiteral("aliasTile"));
  port_ = new SettingsListTile(MaterialIcon::lan);
  port_->setObjectName(QStringLiteral("portTile"));
  // Created without a parent, because the row built next takes ownership of it.
  httpsSwitch_ = new SettingsSwitch;
  httpsSwitch_->setObjectName(QStringLiteral("httpsSwitch"));
  https_ = new SettingsListTile(MaterialIcon::shield, httpsSwitch_);
  https_->setObjectName(QStringLiteral("httpsTile"));
  for (SettingsListTile* row : {server_, alias_, port_, https_}) network->addRow(row);
  list->addWidget(network);
  list->addSpacing(15);

  auto* links = new SettingsCard;
  links->setObjectName(QStringLiteral("privacyAndTermsCard"));
  privacy_ = new SettingsListTile(MaterialIcon::privacyTip);
  privacy_->setObjectName(QStringLiteral("privacyPolicyTile"));
  terms_ = new SettingsListTile(MaterialIcon::description);
  terms_->setObjectName(QStringLiteral("termsOfServiceTile"));
  links->addRow(privacy_);
  links->addRow(terms_);
  list->addWidget(links);

  connect(server_, &QAbstractButton::clicked, this, &NewSettingsTab::openServerControl);
  connect(alias_, &QAbstractButton::clicked, this, &NewSettingsTab::openAliasDialog);
  connect(port_, &QAbstractButton::clicked, this, &NewSettingsTab::openPortDialog);
  // The HTTPS row itself does nothing when pressed; only its switch changes the setting.
  connect(httpsSwitch_, &QAbstractButton::clicked, this,
          [this](bool checked) { static_cast<void>(changeHttps(checked)); });
  connect(privacy_, &QAbstractButton::clicked, this, [this] { openLink(privacyPolicyUrl()); });
  connect(terms_, &QAbstractButton::clicked, this, [this] { openLink(termsOfServiceUrl()); });

  // Covers changes from any source, such as a dialog, the server or the switch itself, as they all
  // reach the tab through the controller's state.
  controller_->watch(this, [this](const SettingsTabVm&) { refresh(); });
  refreshTexts();
  // The task runs at once up to its first wait and goes on after its handle is dropped.
  // refreshTexts() has run by now, so the fallback version is already on screen while the real one
  // is read.
  static_cast<void>(loadVersion(options.version ? options.version : readVersionText));
}

NewSettingsTab::~NewSettingsTab() = default;

// The function is taken by value so that it lives in the coroutine's frame; the constructor's
// options are gone by the time a slow read resumes.
QCoro::Task<void> NewSettingsTab::loadVersion(std::function<QCoro::Task<QString>()> version) {
  QPointer<NewSettingsTab> self(this);
  try {
    const QString text = co_await version();
    // versionText_ belongs to the tab, so a tab closed during the read must end the coroutine
    // here. The handler below touches no member and needs no such check.
    if (!self) co_return;
    versionText_ = text;
  } catch (const std::exception&) {
    // The fallback version stays.
    co_return;
  }
  refreshTexts();
}

void NewSettingsTab::refreshTexts() {
  const Translations t = locale_.translations();
  version_->setText(t.settingsTab().about().version(versionText_.value_or(kFallbackVersion)));
  server_->setTitle(t.settingsTab().network().server());
  alias_->setTitle(t.settingsTab().network().deviceAlias());
  port_->setTitle(t.settingsTab().network().port());
  https_->setTitle(t.settingsTab().network().https());
  privacy_->setTitle(t.settingsTab().about().privacyPolicy());
  terms_->setTitle(t.settingsTab().about().termsOfService());
  // Some subtitles, such as online and enabled, are translated too, so a language change has to
  // renew them as well.
  refresh();
}

// Copies the controller's state into the rows. It can run at any time after construction, as it
// reads everything afresh and keeps nothing between calls.
void NewSettingsTab::refresh() {
  const Translations t = locale_.translations();
  const SettingsTabVm& vm = controller_->state();
  // An engaged server state means the server is running; an empty one shows as offline.
  server_->setSubtitle(vm.serverState ? t.settingsTab().network().online() : t.general().offline());
  alias_->setSubtitle(vm.settings.alias);
  port_->setSubtitle(QString::number(vm.settings.port));
  https_->setSubtitle(vm.settings.https ? t.settingsTab().network().enabled()
                                        : t.settingsTab().network().disabled());
  // setChecked() does not emit clicked, so this does not start changeHttps() again. It also puts
  // the switch back after a failed write, when the click has already flipped it.
  httpsSwitch_->setChecked(vm.settings.https);
  QPalette grey = version_->palette();
  grey.setColor(QPalette::WindowText, subtitleColour(appColorScheme()));
  version_->setPalette(grey);
}

void NewSettingsTab::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) refreshTexts();
  if (event->type() == QEvent::PaletteChange) refresh();
}

// The switch has already changed its look when this starts. Success needs no refresh here, because
// the settings change comes back through the controller; a failure has to restore the switch
// itself.
QCoro::Task<void> NewSettingsTab::changeHttps(bool https) {
  QPointer<NewSettingsTab> self(this);
  // Read before the write, since the notice below is for a change from on to off: true then false
  // shows it, false then false does not.
  const bool before = settings_->state().https;
  try {
    co_await settings_->setHttps(https);
  } catch (const std::exception& error) {
    if (!self) co_return;
    // The setting stays as it was, and so does the switch.
    refresh();
    const QString text = QString::fromUtf8(error.what());
    // Without a showError hook the message goes to a snack bar, so a failure is shown either way.
    if (showError_) {
      showError_(this, text);
    } else {
      showSnackBar(this, text);
    }
    co_return;
  }
  if (!self) co_return;
  // The running server keeps its scheme until it is started again.
  if (before && !https && showEncryptionDisabled_) showEncryptionDisabled_();
}

void NewSettingsTab::openLink(const QUrl& url) {
  if (urlLauncher_) urlLauncher_->launch(url);
}

// The dialog gets this tab's controller, so it works on the same state and text controllers as the
// page. The navigator is dereferenced and must not be null; the same holds for the two dialogs
// below.
void NewSettingsTab::openServerControl() {
  showServerControlDialog(*navigator_, locale_, *controller_, this);
}

void NewSettingsTab::openAliasDialog() {
  showAliasDialog(*navigator_, locale_, *controller_, this);
}

void NewSettingsTab::openPortDialog() { showPortDialog(*navigator_, locale_, *controller_, this); }

}  // namespace bryndle
