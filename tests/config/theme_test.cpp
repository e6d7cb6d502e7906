/*
 * Checks the path from a seed colour to what the user sees. A seed is converted to hue, chroma and
 * tone, becomes a colour scheme per brightness, and that scheme feeds the palette, the style
 * sheet, the control colours and the scroll bar style. Further tests drive the settings, sleep and
 * plug-in sources and watch how the theme applier, the animation switch and the dynamic colours
 * react. The theme applier changes the application palette and the current colour scheme, which
 * belong to the whole process, so a test that reads them first builds its own applier.
 */
#include <QApplication>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "config/foundation/app_style.h"
#include "config/foundation/color_scheme.h"
#include "config/foundation/theme.h"
#include "provider/animation_switch.h"
#include "provider/dynamic_colors.h"
#include "support/event_loop.h"
#include "support/fake_plugins.h"
#include "widget/buttons.h"

namespace bryndle {
namespace {

// The tolerances leave room for floating-point differences but not for a changed conversion. White
// keeps a chroma of about 2.87 in this model, so a chroma of exactly zero is no test for a neutral
// colour.
TEST(HctColorTest, KnownColoursHaveTheirHueChromaAndTone) {
  const HctColor red = HctColor::fromRgb(qRgb(255, 0, 0));
  EXPECT_NEAR(red.hue, 27.41, 0.05);
  EXPECT_NEAR(red.chroma, 113.36, 0.1);
  EXPECT_NEAR(red.tone, 53.24, 0.05);
  const HctColor white = HctColor::fromRgb(qRgb(255, 255, 255));
  EXPECT_NEAR(white.tone, 100.0, 0.01);
  EXPECT_NEAR(white.chroma, 2.87, 0.05);
}

// Going to hue, chroma and tone and back ends in whole 8-bit channels, so each channel may be off
// by one step through rounding. The set includes a pure grey, where hue says next to nothing and
// the tone has to carry the result.
TEST(HctColorTest, ColoursInTheGamutComeBackAsThemselves) {
  for (QRgb color : {qRgb(2, 106, 234), qRgb(255, 0, 0), qRgb(18, 200, 64), qRgb(120, 120, 120),
                     qRgb(250, 240, 10)}) {
    const QRgb back = HctColor::fromRgb(color).toRgb();
    EXPECT_LE(std::abs(qRed(back) - qRed(color)), 1) << std::hex << color;
    EXPECT_LE(std::abs(qGreen(back) - qGreen(color)), 1) << std::hex << color;
    EXPECT_LE(std::abs(qBlue(back) - qBlue(color)), 1) << std::hex << color;
  }
}

// A role is the seed's hue at a fixed tone, and the tone differs by brightness: primary is 40 in
// light and 80 in dark, while surface goes from 99 to 10. Changing a tone in the scheme means
// changing it in this table as well.
TEST(ColorSchemeTest, RolesTakeTheirTonesOfTheSeedsHue) {
  const HctColor seed = HctColor::fromRgb(kSeedColor);
  struct RoleCase {
    QColor color;
    double tone;
  };
  const ColorScheme light = colorSchemeFromSeed(kSeedColor, Brightness::light);
  const ColorScheme dark = colorSchemeFromSeed(kSeedColor, Brightness::dark);
  const RoleCase cases[] = {
      {light.primary, 40},           {light.onPrimary, 100}, {light.secondaryContainer, 90},
      {light.surface, 99},           {dark.primary, 80},     {dark.onPrimary, 20},
      {dark.secondaryContainer, 30}, {dark.surface, 10}};
  for (const RoleCase& c : cases) {
    const HctColor hct = HctColor::fromRgb(c.color.rgb());
    // The scheme holds colours rounded to 8-bit channels, so the tone read back from them misses
    // the requested one by a fraction. The 0.6 covers that rounding.
    EXPECT_NEAR(hct.tone, c.tone, 0.6) << c.color.name().toStdString();
    // Near grey, a rounding step in one channel can swing the hue far, so roles with little chroma
    // are checked for their tone alone.
    if (hct.chroma > 8) {
      // Hue is an angle, so the shorter way round counts. Hues 359 and 1 differ by 358, and the
      // smaller of 358 and 360 - 358 = 2 is what gets compared with the limit of 3.
      const double difference = std::fmod(std::abs(hct.hue - seed.hue), 360.0);
      EXPECT_LT(std::min(difference, 360.0 - difference), 3.0) << c.color.name().toStdString();
    }
  }
  EXPECT_EQ(light.brightness, Brightness::light);
  EXPECT_EQ(dark.brightness, Brightness::dark);
  // In a light scheme the function returns no colour, so a caller has to bring its own fallback,
  // as the contrast test below does with value_or(s.surface).
  EXPECT_EQ(secondaryContainerIfDark(light), std::nullopt);
  EXPECT_EQ(secondaryContainerIfDark(dark), dark.secondaryContainer);
}

// The skiffra mode serves as the reference and the other three must match its colours and palette.
// The oled mode is passed together with light here and has to give the light colours: getTheme
// obeys the brightness it gets, and the choice of dark for oled is made beforehand in
// themeBrightness.
TEST(ThemeTest, EveryColourModeGivesTheSeedsColours) {
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    const AppTheme reference = getTheme(ColorMode::skiffra, brightness);
    for (ColorMode mode : {ColorMode::system, ColorMode::oled, ColorMode::yaru}) {
      const AppTheme theme = getTheme(mode, brightness);
      EXPECT_EQ(theme.colors, reference.colors);
      EXPECT_EQ(theme.palette, reference.palette);
    }
  }
}

TEST(ThemeTest, PaletteAndShapesComeFromTheScheme) {
  // The platform is passed in rather than detected, so the paddings and fonts expected below hold
  // on whatever machine runs the test.
  const AppTheme dark =
      getTheme(ColorMode::system, Brightness::dark, PlatformEnvironment{TargetPlatform::Linux, {}});
  EXPECT_EQ(dark.palette.color(QPalette::Window), dark.colors.background);
  EXPECT_EQ(dark.palette.color(QPalette::Highlight), dark.colors.primary);
  EXPECT_EQ(dark.palette.color(QPalette::ButtonText), QColor(Qt::white));
  // These are plain substring searches, so the spacing and order of the properties in the
  // generated style sheet matter: writing "5px" without the space before it would fail although
  // the look stays the same.
  EXPECT_TRUE(dark.styleSheet.contains(QStringLiteral("border-radius: 5px")));
  EXPECT_TRUE(dark.styleSheet.contains(QStringLiteral("padding: 0px 10px")));
  EXPECT_TRUE(dark.styleSheet.contains(QStringLiteral("QPushButton { padding: 16px 16px; }")));
  // An unset family is a result of its own, distinct from an empty name: on Linux the theme names
  // no font, while on Windows it does.
  EXPECT_FALSE(dark.fontFamily);

  const AppTheme phone = getTheme(ColorMode::system, Brightness::light,
                                  PlatformEnvironment{TargetPlatform::Android, {}});
  // The vertical button padding depends on the platform: 8 pixels on Android against the 16 pixels
  // that the Linux theme above has, with the same 16 pixels at the sides.
  EXPECT_TRUE(phone.styleSheet.contains(QStringLiteral("QPushButton { padding: 8px 16px; }")));
  const AppTheme windows = getTheme(ColorMode::system, Brightness::light,
                                    PlatformEnvironment{TargetPlatform::Windows, {}});
  EXPECT_EQ(windows.fontFamily, QStringLiteral("Segoe UI Variable Display"));
}

// The contrast ratio of two opaque colours from their relative luminances, 1 (none) to 21.
double contrastRatio(const QColor& a, const QColor& b) {
  // The three weights add up to 1, so white has luminance 1 and black 0, which gives (1 + 0.05) /
  // (0 + 0.05) = 21 for the pair. Alpha is not looked at, so a translucent colour has to be
  // blended before it comes here.
  const auto luminance = [](const QColor& color) {
    const auto linear = [](double channel) {
      // Channels are stored with the sRGB curve and have to be made linear before they can be
      // weighted. The curve has a straight piece near black, hence the two cases.
      return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
  };
  // Sorting the two luminances makes the order of the arguments irrelevant and keeps the ratio at
  // 1 or more.
  const double lighter = std::max(luminance(a), luminance(b));
  const double darker = std::min(luminance(a), luminance(b));
  return (lighter + 0.05) / (darker + 0.05);
}

// Disabled text has to fall between two limits: at least 3 to stay readable, and below three
// quarters of the active contrast to look disabled. With an active contrast of 12 the disabled one
// may lie from 3 up to just under 9. Both limits can hold only if the active contrast is above 4.
TEST(ThemeTest, DisabledTextIsMutedButReadableOnItsSurface) {
  struct Pair {
    QPalette::ColorRole text;
    QPalette::ColorRole surface;
    const char* name;
  };
  const Pair pairs[] = {{QPalette::ButtonText, QPalette::Button, "button"},
                        {QPalette::Text, QPalette::Base, "text"},
                        {QPalette::WindowText, QPalette::Window, "window"}};
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    const QPalette palette = getTheme(ColorMode::system, brightness).palette;
    for (const Pair& pair : pairs) {
      const QColor text = palette.color(QPalette::Disabled, pair.text);
      const QColor surface = palette.color(QPalette::Disabled, pair.surface);
      const std::string where =
          std::string(pair.name) + (brightness == Brightness::dark ? " dark" : " light");
      // Fusion paints a disabled button with the opaque form of these colours.
      EXPECT_EQ(text.alpha(), 255) << where;
      // contrastRatio ignores alpha, so the ratios below mean something only once both colours are
      // known to be opaque.
      EXPECT_EQ(surface.alpha(), 255) << where;
      // Disabling may change the text but not what lies under it. This also lets the active text
      // be measured against the same surface further down.
      EXPECT_EQ(surface, palette.color(QPalette::Active, pair.surface)) << where;
      const double disabled = contrastRatio(text, surface);
      EXPECT_GE(disabled, 3.0) << where << " " << text.name().toStdString() << " on "
                               << surface.name().toStdString();
      EXPECT_LT(disabled, contrastRatio(palette.color(QPalette::Active, pair.text), surface) * 0.75)
          << where;
    }
  }
}

// Fusion drew unticked boxes, the unchosen toggle and scroll bars from the palette alone,
// nearly invisible on the dark page. Each of them must stand out from what it stands on.
TEST(ThemeTest, CheckBoxesTogglesAndScrollBarsReadInBothThemes) {
  constexpr double kControlContrast = 3.0;  // what a control's outline needs to be seen
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    const ColorScheme s = colorSchemeFromSeed(kSeedColor, brightness);
    const ControlColors controls = controlColorsOf(s);
    const std::string theme = brightness == Brightness::dark ? "dark" : "light";
    struct Surface {
      QColor color;
      const char* name;
    };
    // The page, text fields' base and the cards of list rows (secondary container when dark).
    const Surface surfaces[] = {{s.background, "page"},
                                {s.surface, "surface"},
                                {secondaryContainerIfDark(s).value_or(s.surface), "card"}};
    // In the light theme the card falls back to the surface colour, so its round repeats the one
    // before. In the dark theme it is a colour of its own, on which the outline and the fill must
    // stand out too.
    for (const Surface& surface : surfaces) {
      const std::string where = theme + " " + surface.name;
      EXPECT_GE(contrastRatio(controls.checkBoxOutline, surface.color), kControlContrast) << where;
      EXPECT_GE(contrastRatio(controls.checkBoxFill, surface.color), kControlContrast) << where;
    }
    // The tick is drawn on the filled box and not on the page, so the fill is its background here.
    EXPECT_GE(contrastRatio(controls.checkMark, controls.checkBoxFill), kControlContrast) << theme;

    // Both looks come from the same kind and scheme and differ in the checked flag alone, so a
    // difference between them is due to that flag.
    const ButtonLook unchosen =
        buttonLook(ButtonKind::outlined, s, {.enabled = true, .checked = false});
    const ButtonLook chosen =
        buttonLook(ButtonKind::outlined, s, {.enabled = true, .checked = true});
    // The outline is optional and is dereferenced on the next line, so a missing one has to end
    // the test here.
    ASSERT_TRUE(unchosen.outline) << theme;
    EXPECT_GE(contrastRatio(*unchosen.outline, s.background), kControlContrast) << theme;
    // Text needs 4.5, more than the 3 for outlines, because its strokes are thin. The unchosen
    // label is measured against the page, the chosen one against its own background.
    EXPECT_GE(contrastRatio(unchosen.foreground, s.background), 4.5) << theme;
    EXPECT_GE(contrastRatio(chosen.foreground, chosen.background), 4.5) << theme;
    // A small step from the page is enough, since the background only has to show that the button
    // is chosen and the label's contrast is checked separately.
    EXPECT_GT(contrastRatio(chosen.background, s.background), 1.1)
        << theme << ": chosen looks unchosen";

    // The handle is the one thing on the bar: clearly apart from the track, which stays close
    // to the page so that the rest of the bar is not taken for the handle.
    EXPECT_GE(contrastRatio(controls.scrollHandle, controls.scrollTrack), kControlContrast)
        << theme;
    EXPECT_GE(contrastRatio(controls.scrollHandleActive, controls.scrollTrack), kControlContrast)
        << theme;
    EXPECT_LT(contrastRatio(controls.scrollTrack, s.background), 1.2) << theme;
  }
}

// The style is asked for rectangles and hit tests directly, without painting, so the geometry can
// be compared exactly.
TEST(AppStyleTest, ScrollBarsHaveNoArrowButtonsAndTheHandleFollowsTheValue) {
  // A widget does not take ownership of the style set on it. Declared before the bar, the style is
  // destroyed after it and outlives its use.
  AppStyle style;
  QScrollBar bar(Qt::Vertical);
  bar.setStyle(&style);
  // The content is the range plus one page, 300 + 100 = 400, and the bar is 400 pixels long, so
  // one unit of content is one pixel of the bar.
  bar.setRange(0, 300);
  bar.setPageStep(100);
  bar.resize(AppStyle::kScrollBarExtent, 400);
  // The option is filled by hand because QScrollBar keeps its own initStyleOption protected. It
  // also lets the test move the slider in the option while the bar itself stays at its first
  // value, which shows that the style reads the option.
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.orientation = Qt::Vertical;
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.pageStep = bar.pageStep();
  option.rect = bar.rect();
  for (const QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
    EXPECT_TRUE(style.subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar).isEmpty());
  // With no arrows to make room for, the groove takes the whole bar and the handle can travel from
  // end to end.
  EXPECT_EQ(style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, &bar),
            bar.rect());
  // A quarter of the content is shown: the handle is a quarter of the bar, at the top, then
  // at the bottom once scrolled to the end.
  option.sliderPosition = 0;
  const QRect top =
      style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
  EXPECT_EQ(top, QRect(0, 0, AppStyle::kScrollBarExtent, 100));
  option.sliderPosition = 300;
  const QRect end =
      style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
  // QRect::bottom() is the last row inside the rectangle, 399 for a height of 400. The handle of
  // 100 pixels therefore covers the rows 300 to 399.
  EXPECT_EQ(end.bottom(), bar.rect().bottom());
  // Above the handle at the end is the page before it.
  EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, 10), &bar),
            QStyle::SC_ScrollBarSubPage);
  // The option still holds position 300, so row 390 is within the handle, while row 10 in the
  // check before was above it.
  EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, 390), &bar),
            QStyle::SC_ScrollBarSlider);
}

// The colour mode is weighed first: oled gives dark even when both the theme and the system are
// light. Otherwise an explicit theme mode wins over the system, and the system's brightness counts
// only in the system mode.
TEST(ThemeTest, BrightnessFollowsModeAndOledForcesDark) {
  struct Case {
    ThemeMode theme;
    ColorMode color;
    Brightness system;
    Brightness expected;
  };
  const Case cases[] = {
      {ThemeMode::light, ColorMode::system, Brightness::dark, Brightness::light},
      {ThemeMode::dark, ColorMode::skiffra, Brightness::light, Brightness::dark},
      {ThemeMode::system, ColorMode::yaru, Brightness::dark, Brightness::dark},
      {ThemeMode::system, ColorMode::system, Brightness::light, Brightness::light},
      {ThemeMode::light, ColorMode::oled, Brightness::light, Brightness::dark},
      {ThemeMode::system, ColorMode::oled, Brightness::light, Brightness::dark},
  };
  for (const Case& c : cases)
    EXPECT_EQ(themeBrightness(c.theme, c.color, c.system), c.expected)
        << int(c.theme) << " " << int(c.color);
}

// Counts the palette changes a widget gets, to show that themes are applied in place.
class PaletteWatcher : public QWidget {
 public:
  int paletteChanges = 0;

 protected:
  // The event is passed on to QWidget after counting, so the widget still reacts to the change as
  // an ordinary one would.
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::PaletteChange) ++paletteChanges;
    QWidget::changeEvent(event);
  }
};

// The applier listens to the whole settings state but acts on two of its fields. The steps change
// unrelated fields, then the theme, then theme and colour mode together, and count the signals
// after each.
TEST(ThemeApplierTest, AppliesInPlaceOnlyWhenThemeOrColourModeChange) {
  Service<SettingsState> settings(SettingsState{});
  PaletteWatcher widget;
  widget.show();
  // The system brightness comes from a function, fixed at light here so that the desktop running
  // the test has no say.
  ThemeApplier applier(settings, [] { return Brightness::light; });
  // The spy is attached after construction, so it counts the later changes and nothing from the
  // applier's start. The theme is already in force by then, as the next check shows.
  QSignalSpy applied(&applier, &ThemeApplier::themeApplied);
  EXPECT_EQ(appColorScheme().brightness, Brightness::light);
  // Showing the widget and building the applier can already have sent palette changes, so the
  // later check compares with this number and not with zero.
  const int changesBefore = widget.paletteChanges;

  SettingsState next = settings.state();
  next.alias = QStringLiteral("not a theme setting");
  next.port = 1234;
  settings.setState(next);
  EXPECT_EQ(applied.count(), 0);

  next.theme = ThemeMode::dark;
  settings.setState(next);
  ASSERT_EQ(applied.count(), 1);
  EXPECT_EQ(applier.brightness(), Brightness::dark);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), appColorScheme().background);
  EXPECT_EQ(appColorScheme().brightness, Brightness::dark);
  EXPECT_GT(widget.paletteChanges, changesBefore);

  // Two fields change in one setState and give one signal. The result stays dark because oled
  // outweighs the light theme, but the signal is still sent: a change of colour mode counts even
  // when the brightness does not move.
  next.theme = ThemeMode::light;
  next.colorMode = ColorMode::oled;
  settings.setState(next);
  ASSERT_EQ(applied.count(), 2);
  EXPECT_EQ(applier.brightness(), Brightness::dark);

  // The light theme chosen in the step before was held back by oled and takes effect once that
  // mode is gone.
  next.colorMode = ColorMode::system;
  settings.setState(next);
  EXPECT_EQ(applier.brightness(), Brightness::light);
}

TEST(ThemeApplierTest, ChangesAfterTheFirstGoThroughTheTransition) {
  Service<SettingsState> settings(SettingsState{});
  ThemeApplier applier(settings, [] { return Brightness::light; });
  int transitions = 0;
  // Empty until the transition has run, so a transition that is never called cannot be mistaken
  // for one that saw the light theme.
  std::optional<Brightness> seenInside;
  // The transition is set after construction, so the first theme is applied without it. From then
  // on the applier hands over the change as a function, and the transition has to call it for the
  // theme to change. Reading the scheme right after the call shows that the work is done inside
  // it.
  applier.setTransition([&](const std::function<void()>& applyTheme) {
    ++transitions;
    applyTheme();
    seenInside = appColorScheme().brightness;
  });
  SettingsState next = settings.state();
  next.theme = ThemeMode::dark;
  settings.setState(next);
  EXPECT_EQ(transitions, 1);
  EXPECT_EQ(seenInside, Brightness::dark);
  next.alias = QStringLiteral("no theme change");
  settings.setState(next);
  EXPECT_EQ(transitions, 1);
}

// The new look is applied at once underneath while a picture of the old one fades out above it.
// The overlay is a child found by its object name, so renaming it in the code breaks these
// lookups.
TEST(ThemeCrossFadeTest, APictureOfTheOldLookFadesOutOverTheWidget) {
  QWidget root;
  root.resize(200, 100);
  root.show();
  bool applied = false;
  crossFadeTheme(&root, kThemeChangeMs, [&] { applied = true; });
  // The function has run by the time crossFadeTheme returns, so a caller can rely on the new theme
  // without waiting for the fade.
  EXPECT_TRUE(applied);
  auto* overlay = root.findChild<QWidget*>(QStringLiteral("themeCrossFade"));
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->geometry(), root.rect());
  // Clicks go through the picture to the real widgets, so the window stays usable during the fade.
  EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
  auto* fade = overlay->findChild<QPropertyAnimation*>();
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->duration(), kThemeChangeMs);
  EXPECT_TRUE(test::processEventsUntil(
      [&] {
        // An object given to deleteLater may wait until control is back in an outer event loop,
        // which does not happen inside a test. Sending these events by hand lets a finished
        // overlay really go away before it is looked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !root.findChild<QWidget*>(QStringLiteral("themeCrossFade"));
      },
      5000));

  // Without animations (no time) the theme applies with nothing over the widget.
  applied = false;
  crossFadeTheme(&root, 0, [&] { applied = true; });
  EXPECT_TRUE(applied);
  EXPECT_EQ(root.findChild<QWidget*>(QStringLiteral("themeCrossFade")), nullptr);
}

// Of the four combinations only enabled and awake turns animations on. The other three must give
// the off values together: the off speed factor, a duration of 0 instead of 300, and no route
// transition.
TEST(AnimationSwitchTest, OnExactlyWhenEnabledAndAwake) {
  struct Case {
    bool enabled;
    bool asleep;
    bool on;
  };
  const Case cases[] = {
      {true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    SettingsState state;
    state.enableAnimations = c.enabled;
    Service<SettingsState> settings(state);
    Service<bool> sleep(c.asleep);
    AnimationSwitch animations(settings, sleep);
    EXPECT_EQ(animations.enabled(), c.on) << c.enabled << c.asleep;
    EXPECT_EQ(animations.speedFactor(), c.on ? 1.0 : AnimationSwitch::kOffSpeedFactor);
    // The off value is zero and not merely short, and zero is what makes crossFadeTheme skip its
    // overlay in the test above.
    EXPECT_EQ(animations.scaledDuration(300), c.on ? 300 : 0);
    EXPECT_EQ(animations.routeTransition(),
              c.on ? setDefaultRouteTransition() : RouteTransition::none);
  }
}

// Both sources feed one signal, sent when the combined result changes and not for each setState.
// Its argument is the new value.
TEST(AnimationSwitchTest, FollowsTheWindowFallingAsleepAndWaking) {
  Service<SettingsState> settings(SettingsState{});
  Service<bool> sleep(false);
  AnimationSwitch animations(settings, sleep);
  QSignalSpy changes(&animations, &AnimationSwitch::changed);
  sleep.setState(true);
  EXPECT_FALSE(animations.enabled());
  sleep.setState(true);  // unchanged: no signal
  sleep.setState(false);
  EXPECT_TRUE(animations.enabled());
  SettingsState off = settings.state();
  off.enableAnimations = false;
  settings.setState(off);
  EXPECT_FALSE(animations.enabled());
  // Falling asleep, waking and switching animations off make three changes. The count is asserted
  // because the lines below index into the recorded signals.
  ASSERT_EQ(changes.count(), 3);
  EXPECT_EQ(changes[0][0].toBool(), false);
  EXPECT_EQ(changes[1][0].toBool(), true);
  EXPECT_EQ(changes[2][0].toBool(), false);
}

TEST(RouteTransitionTest, DesktopsSlideFromTheRight) {
  EXPECT_EQ(setDefaultRouteTransition({TargetPlatform::Windows, {}}),
            RouteTransition::slideFromRight);
  EXPECT_EQ(setDefaultRouteTransition({TargetPlatform::Linux, {}}),
            RouteTransition::slideFromRight);
  EXPECT_EQ(setDefaultRouteTransition({TargetPlatform::MacOS, {}}),
            RouteTransition::slideFromRight);
  EXPECT_EQ(setDefaultRouteTransition({TargetPlatform::Android, {}}), RouteTransition::material);
}

// The core palette has priority and the accent colour is the fallback. An exception, an empty
// result and a null function all count as no answer: with {fails, blue} the core source throws,
// the accent gives blue, and the result is present without a core palette.
TEST(DynamicColorsTest, CorePaletteThenAccentThenNothing) {
  const auto none = [] { return std::optional<QColor>(); };
  const auto fails = []() -> std::optional<QColor> { throw std::runtime_error("no channel"); };
  const auto blue = [] { return std::optional<QColor>(QColor(Qt::blue)); };
  struct Case {
    std::function<std::optional<QColor>()> core;
    std::function<std::optional<QColor>()> accent;
    bool present;
    bool fromCore;
  };
  const Case cases[] = {{blue, fails, true, true},  {none, blue, true, false},
                        {fails, blue, true, false}, {fails, fails, false, false},
                        {none, none, false, false}, {nullptr, nullptr, false, false}};
  for (const Case& c : cases) {
    const std::optional<DynamicColors> colors = getDynamicColors({c.core, c.accent});
    EXPECT_EQ(colors.has_value(), c.present);
    if (colors) {
      EXPECT_EQ(colors->corePalette.has_value(), c.fromCore);
    }
  }
  EXPECT_FALSE(getDynamicColors(AccentColorSource::platform()));
}

// Start-up asks the accent-colours plug-in: its core palette first, then its accent colour.
TEST(DynamicColorsTest, ThePlugInIsAskedForItsPaletteThenItsAccent) {
  // The counter tells whether the accent was asked for at all, since a palette that is found must
  // spare the second request: 0 in the first case, 1 in the others.
  struct Case {
    std::optional<QColor> palette;
    bool paletteFails;
    std::optional<QColor> accent;
    bool present;
    int accentAsked;
  };
  const Case cases[] = {{QColor(Qt::red), false, QColor(Qt::blue), true, 0},
                        {std::nullopt, false, QColor(Qt::blue), true, 1},
                        {std::nullopt, true, QColor(Qt::blue), true, 1},
                        {std::nullopt, false, std::nullopt, false, 1}};
  for (const Case& c : cases) {
    test::FakeAccentColors plugin;
    plugin.palette = c.palette;
    plugin.paletteFails = c.paletteFails;
    plugin.accent = c.accent;
    const std::optional<DynamicColors> colors =
        getDynamicColors(AccentColorSource::fromPlugin(&plugin));
    EXPECT_EQ(colors.has_value(), c.present);
    // A palette request that fails is not repeated; the search goes straight on to the accent.
    EXPECT_EQ(plugin.paletteAsked, 1);
    EXPECT_EQ(plugin.accentAsked, c.accentAsked);
  }
  EXPECT_FALSE(getDynamicColors(AccentColorSource::fromPlugin(nullptr)));
}

// Not yet set and set to nothing are different states. Reading in the first throws, whereas after
// set(std::nullopt) the holder is initialised and merely reports that no colours are available.
TEST(DynamicColorsTest, ReadingBeforeStartUpSetThemIsAFault) {
  DynamicColorsHolder holder;
  try {
    holder.get();
    // Reached only if get() returned normally. Without it a holder that never throws would pass.
    ADD_FAILURE() << "no exception";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "not initialized");
  }
  holder.set(std::nullopt);
  EXPECT_FALSE(holder.available());
  holder.set(DynamicColors{std::nullopt, QColor(Qt::red)});
  EXPECT_TRUE(holder.available());
}

}  // namespace
}  // namespace bryndle
