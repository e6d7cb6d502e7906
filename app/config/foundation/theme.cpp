#include "config/foundation/theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStyle>
#include <QWidget>

#include "config/foundation/app_style.h"

namespace bryndle {
namespace {

// How much of its colour the text of a disabled control keeps against its surface: enough to
// be read, little enough to look unavailable.
constexpr double kDisabledTextStrength = 0.55;

ColorScheme& currentScheme() {
  static ColorScheme scheme = colorSchemeFromSeed(kSeedColor, Brightness::light);
  return scheme;
}

QPalette paletteOf(const ColorScheme& s) {
  const bool dark = s.brightness == Brightness::dark;
  // Button and window colours first: Fusion derives its bevel shades from them.
  QPalette palette(s.surfaceVariant, s.background);
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Window, s.background);
    palette.setColor(group, QPalette::WindowText, s.onBackground);
    palette.setColor(group, QPalette::Base, s.surface);
    palette.setColor(group, QPalette::AlternateBase, s.surfaceVariant);
    palette.setColor(group, QPalette::Text, s.onSurface);
    palette.setColor(group, QPalette::PlaceholderText, s.onSurfaceVariant);
    palette.setColor(group, QPalette::Button, s.surfaceVariant);
    // Raised buttons of the dark theme have white text.
    palette.setColor(group, QPalette::ButtonText, dark ? QColor(Qt::white) : s.primary);
    palette.setColor(group, QPalette::BrightText, s.error);
    palette.setColor(group, QPalette::Highlight, s.primary);
    palette.setColor(group, QPalette::HighlightedText, s.onPrimary);
    palette.setColor(group, QPalette::Link, s.primary);
    palette.setColor(group, QPalette::LinkVisited, s.tertiary);
    palette.setColor(group, QPalette::ToolTipBase, s.inverseSurface);
    palette.setColor(group, QPalette::ToolTipText, s.onInverseSurface);
  }
  // Disabled controls keep the surfaces they stand on and show their text muted: the text
  // colour mixed part of the way towards that surface. The colours are opaque because Fusion
  // fills a button with the opaque form of the palette's colour, which drew a disabled button
  // of a translucent palette as a dark block with its label lost in it.
  const auto muted = [](const QColor& text, const QColor& surface) {
    return mixColors(text, surface, 1.0 - kDisabledTextStrength);
  };
  palette.setColor(QPalette::Disabled, QPalette::Window, s.background);
  palette.setColor(QPalette::Disabled, QPalette::Base, s.surface);
  palette.setColor(QPalette::Disabled, QPalette::AlternateBase, s.surfaceVariant);
  palette.setColor(QPalette::Disabled, QPalette::Button, s.surfaceVariant);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, muted(s.onBackground, s.background));
  palette.setColor(QPalette::Disabled, QPalette::Text, muted(s.onSurface, s.surface));
  palette.setColor(QPalette::Disabled, QPalette::PlaceholderText,
                   muted(s.onSurfaceVariant, s.surface));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, muted(s.onSurface, s.surfaceVariant));
  const QColor disabledHighlight = mixColors(s.surface, s.onSurface, 0.12);
  palette.setColor(QPalette::Disabled, QPalette::Highlight, disabledHighlight);
  palette.setColor(QPalette::Disabled, QPalette::HighlightedText,
                   muted(s.onSurface, disabledHighlight));
  return palette;
}

QString styleSheetOf(const ColorScheme& s, int paddingFix) {
  const QString fill = s.secondaryContainer.name(QColor::HexRgb);
  const int raisedVertical = 8 + paddingFix;
  const int textVertical = paddingFix > 0 ? 16 : 8;
  // Shapes only: colours come from the palette, except the filled inputs, whose fill and
  // outline are the secondary container colour in every state.
  return QStringLiteral(
             "QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox {"
             " background-color: %1; border: 1px solid %1; border-radius: %2px;"
             " padding: 0px 10px; min-height: 32px; }"
             "QTextEdit, QPlainTextEdit { padding: 6px 10px; }"
             "QComboBox { border-radius: %2px; }"
             "QPushButton { padding: %3px 16px; }"
             "QPushButton[flat=\"true\"] { padding: %4px 16px; }")
      .arg(fill)
      .arg(kInputRadius)
      .arg(raisedVertical)
      .arg(textVertical);
}

}  // namespace

int desktopPaddingFix(const PlatformEnvironment& environment) {
  return checkPlatformIsDesktop(environment) ? 8 : 0;
}

AppTheme getTheme(ColorMode /*colorMode*/, Brightness brightness,
                  const PlatformEnvironment& environment) {
  AppTheme theme;
  theme.colors = colorSchemeFromSeed(kSeedColor, brightness);
  theme.palette = paletteOf(theme.colors);
  theme.styleSheet = styleSheetOf(theme.colors, desktopPaddingFix(environment));
  if (environment.platform == TargetPlatform::Windows)
    theme.fontFamily = QStringLiteral("Segoe UI Variable Display");
  return theme;
}

Brightness themeBrightness(ThemeMode themeMode, ColorMode colorMode, Brightness system) {
  if (colorMode == ColorMode::oled) return Brightness::dark;
  switch (themeMode) {
    case ThemeMode::light:
      return Brightness::light;
    case ThemeMode::dark:
      return Brightness::dark;
    case ThemeMode::system:
      return system;
  }
  return Brightness::light;
}

Brightness systemBrightness() {
  const QString gtkTheme = qEnvironmentVariable("GTK_THEME").toLower();
  if (gtkTheme.endsWith(QLatin1String(":dark")) || gtkTheme.endsWith(QLatin1String("-dark")))
    return Brightness::dark;
  return Brightness::light;
}

void applyAppTheme(const AppTheme& theme) {
  currentScheme() = theme.colors;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  // Once: a style sheet wraps the style in a proxy, and setting the style again would
  // re-polish every widget for nothing.
  static bool styleSet = false;
  if (!styleSet) {
    // Fusion, with check boxes and scroll bars of our own that read in both themes.
    QApplication::setStyle(new AppStyle);
    styleSet = true;
  }
  QApplication::setPalette(theme.palette);
  if (app->styleSheet() != theme.styleSheet) app->setStyleSheet(theme.styleSheet);
  if (theme.fontFamily) {
    QFont font = QApplication::font();
    font.setFamilies({*theme.fontFamily});
    QApplication::setFont(font);
  }
}

const ColorScheme& appColorScheme() { return currentScheme(); }

void applyTextsInPlace() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // At once to every window; each widget hands the event on to its children.
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (QWidget* window : windows) {
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(window, &change);
  }
}

ThemeApplier::ThemeApplier(Service<SettingsState>& settings,
                           std::function<Brightness()> systemBrightness, QObject* parent)
    : QObject(parent), settings_(settings), systemBrightness_(std::move(systemBrightness)) {
  apply(settings_.state().theme, settings_.state().colorMode);
  settings_.watch(this, [this](const SettingsState& state) {
    const std::pair key{state.theme, state.colorMode};
    if (applied_ != key) apply(state.theme, state.colorMode);
  });
}

void ThemeApplier::reapply() { apply(settings_.state().theme, settings_.state().colorMode); }

void ThemeApplier::apply(ThemeMode themeMode, ColorMode colorMode) {
  const bool first = !applied_;
  applied_ = std::pair{themeMode, colorMode};
  const Brightness system = systemBrightness_ ? systemBrightness_() : Brightness::light;
  brightness_ = themeBrightness(themeMode, colorMode, system);
  const AppTheme theme = getTheme(colorMode, brightness_);
  const auto applyTheme = [&theme] { applyAppTheme(theme); };
  if (first || !transition_) {
    applyTheme();
  } else {
    transition_(applyTheme);
  }
  updateSystemOverlayStyleWithBrightness(brightness_);
  Q_EMIT themeApplied(brightness_);
}

void crossFadeTheme(QWidget* root, int durationMs, const std::function<void()>& applyTheme) {
  if (!root || !root->isVisible() || durationMs <= 0 || root->size().isEmpty()) {
    applyTheme();
    return;
  }
  // A change during an earlier fade starts from what is on screen now.
  const auto earlier =
      root->findChildren<QWidget*>(QStringLiteral("themeCrossFade"), Qt::FindDirectChildrenOnly);
  for (QWidget* overlay : earlier) delete overlay;
  auto* overlay = new QLabel(root);
  overlay->setObjectName(QStringLiteral("themeCrossFade"));
  overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
  overlay->setPixmap(root->grab());
  overlay->setGeometry(root->rect());
  applyTheme();
  auto* effect = new QGraphicsOpacityEffect(overlay);
  effect->setOpacity(1.0);
  overlay->setGraphicsEffect(effect);
  overlay->show();
  overlay->raise();
  auto* fade = new QPropertyAnimation(effect, "opacity", overlay);
  fade->setDuration(durationMs);
  fade->setEndValue(0.0);
  QObject::connect(fade, &QPropertyAnimation::finished, overlay, &QObject::deleteLater);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void updateSystemOverlayStyleWithBrightness(Brightness /*brightness*/) {
  // Only phones have system bars to colour; desktop windows keep their own frame.
}

}  // namespace bryndle
