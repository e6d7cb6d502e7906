#pragma once

#include <QFont>
#include <QMetaObject>
#include <QObject>
#include <QPalette>
#include <QString>

class QWidget;

#include <functional>
#include <optional>

#include "config/foundation/color_scheme.h"
#include "core/service.h"
#include "model/settings_state.h"
#include "util/platform.h"

namespace bryndle {

// Corner radius of text inputs and drop-down buttons.
inline constexpr int kInputRadius = 5;

// Extra vertical padding of buttons on a desktop.
int desktopPaddingFix(const PlatformEnvironment& environment = PlatformEnvironment::current());

// The look of one brightness: the scheme's colours as a Fusion palette, the shapes as a style
// sheet (radii and paddings only) and the font.
struct AppTheme {
  ColorScheme colors;
  QPalette palette;
  QString styleSheet;
  // Set only where the platform's default font is not wanted (Windows).
  std::optional<QString> fontFamily;
};

// The theme for a brightness. Every colour mode gives the scheme of the seed colour; `oled`
// only makes the root choose the dark theme (themeBrightness).
AppTheme getTheme(ColorMode colorMode, Brightness brightness,
                  const PlatformEnvironment& environment = PlatformEnvironment::current());

// The brightness the root shows: dark for `oled`, else the theme mode, `system` following the
// platform's.
Brightness themeBrightness(ThemeMode themeMode, ColorMode colorMode, Brightness systemBrightness);

// The platform's light or dark preference. Qt 6.4 has no portable way to ask, so this looks at
// the desktop's GTK theme name ("...:dark" or "...-dark") and answers light otherwise.
Brightness systemBrightness();

// Puts a theme on the whole application in place: the Fusion style (once), the palette, the
// style sheet and the font. Widgets get their PaletteChange and StyleChange events; no page is
// rebuilt. Also makes `theme.colors` what appColorScheme() answers.
void applyAppTheme(const AppTheme& theme);

// The colour scheme applied last (the light scheme of the seed before any), for controls that
// need roles a palette does not carry (secondary container, ...). Read it again on
// QEvent::PaletteChange.
const ColorScheme& appColorScheme();

// Tells every window that the texts changed (QEvent::LanguageChange), so that each widget
// reads its texts again in place. The root calls it on LocaleSettings::localeChanged().
void applyTextsInPlace();

// Keeps the application's theme in step with the settings: applies it when built and again
// whenever the theme mode or the colour mode changes, and never for other settings.
class ThemeApplier : public QObject {
  Q_OBJECT
 public:
  ThemeApplier(Service<SettingsState>& settings,
               std::function<Brightness()> systemBrightness = &bryndle::systemBrightness,
               QObject* parent = nullptr);

  Brightness brightness() const { return brightness_; }
  // Applies again when the platform's brightness may have changed (theme mode `system`).
  void reapply();
  // How a change after the first is put on screen: `transition` gets the step that applies
  // the theme and runs it (at once, or under an animation). Without one it runs at once.
  using Transition = std::function<void(const std::function<void()>& applyTheme)>;
  void setTransition(Transition transition) { transition_ = std::move(transition); }

 Q_SIGNALS:
  void themeApplied(Brightness brightness);

 private:
  void apply(ThemeMode themeMode, ColorMode colorMode);

  Service<SettingsState>& settings_;
  std::function<Brightness()> systemBrightness_;
  std::optional<std::pair<ThemeMode, ColorMode>> applied_;
  Brightness brightness_ = Brightness::light;
  Transition transition_;
};

// How long a change of theme takes on screen.
inline constexpr int kThemeChangeMs = 200;

// Runs `applyTheme` under a cross-fade of `durationMs` over `root`: a picture of the widget as
// it was lies over it and fades out, so the colours seem to turn into the new ones. With no
// time, or a widget not on screen, it applies at once.
void crossFadeTheme(QWidget* root, int durationMs, const std::function<void()>& applyTheme);

// The system bars carry the brightness; on the desktop platforms there is nothing to style.
void updateSystemOverlayStyleWithBrightness(Brightness brightness);

}  // namespace bryndle
