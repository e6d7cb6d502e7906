#pragma once

#include <QColor>

#include <optional>

namespace bryndle {

enum class Brightness { light, dark };

// The seed of every colour scheme of the application.
inline constexpr QRgb kSeedColor = 0xFF026AEA;
// The orange of warnings, failed files and wrong input, the same in both themes.
inline constexpr QRgb kWarningOrange = 0xFFFF9800;

// The colour roles of a tonal scheme: each role is one tone of one of the tonal palettes
// derived from the seed (primary, secondary, tertiary, neutral, neutral variant, error).
struct ColorScheme {
  Brightness brightness = Brightness::light;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor background, onBackground, surface, onSurface;
  QColor surfaceVariant, onSurfaceVariant, outline, outlineVariant;
  QColor shadow, scrim, inverseSurface, onInverseSurface, inversePrimary;

  bool operator==(const ColorScheme&) const = default;
};

// A colour given by hue and chroma in the CAM16 colour appearance model and tone as CIE L*;
// tones of one hue and chroma make a tonal palette whose steps look evenly spaced.
struct HctColor {
  double hue = 0;
  double chroma = 0;
  double tone = 0;

  static HctColor fromRgb(QRgb argb);
  // The sRGB colour of this hue and tone with the chroma reduced as far as the gamut needs.
  QRgb toRgb() const;
};

// One hue and chroma at every tone from 0 (black) to 100 (white).
struct TonalPalette {
  double hue = 0;
  double chroma = 0;
  QColor tone(int tone) const;
};

// The tonal scheme of a seed colour for a brightness.
ColorScheme colorSchemeFromSeed(QRgb seed, Brightness brightness);

// A dark scheme's secondary container colour; nothing in a light scheme, so that a control
// keeps its default colour there.
std::optional<QColor> secondaryContainerIfDark(const ColorScheme& scheme);

// `base` mixed `amount` (0..1) of the way towards `other`.
QColor mixColors(const QColor& base, const QColor& other, double amount);

}  // namespace bryndle
