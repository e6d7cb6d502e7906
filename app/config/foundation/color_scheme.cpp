/*
 * Builds a whole light or dark colour scheme from one seed colour. The seed goes from sRGB through
 * linear light and XYZ to a CAM16 hue and chroma, from which fixed palettes are set up; each role
 * then picks a tone from one of them. The way back is a search, because a tone fixes luminance
 * while the inverse model takes J. Light values (linear RGB, XYZ) run from 0 to 100 here, not 0 to
 * 1. The only shared state is the constant viewing conditions, which both directions must use so
 * that they undo each other.
 */
#include "config/foundation/color_scheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace bryndle {
namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// The middle row holds the luminance weights and sums to 1, so white (100, 100, 100) gets Y = 100.
// The next matrix is its inverse; change them together or colours will no longer survive a round
// trip.
constexpr Mat3 kSrgbToXyz{{{0.41233895, 0.35762064, 0.18051042},
                           {0.2126, 0.7152, 0.0722},
                           {0.01932141, 0.11916382, 0.95034478}}};
constexpr Mat3 kXyzToSrgb{{{3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
                           {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
                           {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}}};
constexpr Mat3 kXyzToCam16Rgb{{{0.401288, 0.650173, -0.051461},
                               {-0.250268, 1.204414, 0.045854},
                               {-0.002079, 0.048952, 0.953127}}};
constexpr Mat3 kCam16RgbToXyz{{{1.8620678, -1.0112547, 0.14918678},
                               {0.38752654, 0.62144744, -0.00897398},
                               {-0.01584150, -0.03412294, 1.0498358}}};
constexpr Vec3 kWhitePoint{95.047, 100.0, 108.883};

Vec3 multiply(const Mat3& m, const Vec3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
          m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Takes a channel from 0 to 255 and gives linear light from 0 to 100: 128 becomes about 21.6.
double linearized(int channel) {
  const double normal = channel / 255.0;
  const double linear =
      normal <= 0.040449936 ? normal / 12.92 : std::pow((normal + 0.055) / 1.055, 2.4);
  return linear * 100.0;
}

int delinearized(double linear) {
  const double normal = linear / 100.0;
  // Slightly negative input takes the straight branch, so the fractional power never sees a
  // negative base, which would give NaN.
  const double encoded =
      normal <= 0.0031308 ? normal * 12.92 : 1.055 * std::pow(normal, 1.0 / 2.4) - 0.055;
  return std::clamp(static_cast<int>(std::lround(encoded * 255.0)), 0, 255);
}

// Tone 50 gives ft = 66/116 and so Y of about 18.42. Up to tone 8 the curve is a straight line
// instead of a cube, and lstarFromY switches at the same point.
double yFromLstar(double lstar) {
  const double ft = (lstar + 16.0) / 116.0;
  const double ft3 = ft * ft * ft;
  return 100.0 * (ft3 > 216.0 / 24389.0 ? ft3 : (116.0 * ft - 16.0) / (24389.0 / 27.0));
}

double lstarFromY(double y) {
  const double normal = y / 100.0;
  return normal <= 216.0 / 24389.0 ? normal * 24389.0 / 27.0 : 116.0 * std::cbrt(normal) - 16.0;
}

double sign(double value) { return value < 0 ? -1.0 : (value > 0 ? 1.0 : 0.0); }

// The standard viewing conditions: D65 white, an average surround, a mid-grey background.
struct ViewingConditions {
  double n, aw, nbb, ncb, c, nc, fl, z;
  Vec3 rgbD;

  static const ViewingConditions& standard() {
    // Computed once, on first use; later calls read the same constants.
    static const ViewingConditions conditions = make();
    return conditions;
  }

 private:
  static ViewingConditions make() {
    ViewingConditions vc{};
    const double adaptingLuminance = (200.0 / std::numbers::pi) * yFromLstar(50.0) / 100.0;
    const double backgroundY = yFromLstar(50.0);
    const double f = 1.0;  // surround 2.0: average
    vc.c = 0.69;
    vc.nc = f;
    const Vec3 rgbW = multiply(kXyzToCam16Rgb, kWhitePoint);
    const double d = std::clamp(
        f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
    // White's response would be scaled to exactly 100 if d were 1. Here d is about 0.845, so each
    // factor lies between full adaptation and none (1).
    for (int i = 0; i < 3; ++i) vc.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4f = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4f * k4f * std::cbrt(5.0 * adaptingLuminance);
    vc.n = backgroundY / kWhitePoint[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;
    Vec3 rgbA;
    for (int i = 0; i < 3; ++i) {
      const double factor = std::pow(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0, 0.42);
      rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    // The response of white itself, which needs fl, rgbD and nbb to be set first. Dividing by it
    // in cam16FromXyz is what makes white come out at J = 100.
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
    return vc;
  }
};

struct Cam16 {
  double hue, chroma, j;
};

Cam16 cam16FromXyz(const Vec3& xyz) {
  const ViewingConditions& vc = ViewingConditions::standard();
  const Vec3 rgb = multiply(kXyzToCam16Rgb, xyz);
  Vec3 adapted;
  for (int i = 0; i < 3; ++i) {
    const double d = vc.rgbD[i] * rgb[i];
    const double af = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
    // The power is taken of the absolute value and the sign put back after it, since a negative
    // base with exponent 0.42 would give NaN.
    adapted[i] = sign(d) * 400.0 * af / (af + 27.13);
  }
  const double a = (11.0 * adapted[0] - 12.0 * adapted[1] + adapted[2]) / 11.0;
  const double b = (adapted[0] + adapted[1] - 2.0 * adapted[2]) / 9.0;
  const double u = (20.0 * adapted[0] + 20.0 * adapted[1] + 21.0 * adapted[2]) / 20.0;
  const double p2 = (40.0 * adapted[0] + 20.0 * adapted[1] + adapted[2]) / 20.0;
  double hue = std::atan2(b, a) * 180.0 / std::numbers::pi;
  // atan2 answers from -180 to 180 degrees; hues are kept from 0 up to but not including 360.
  if (hue < 0) hue += 360.0;
  if (hue >= 360.0) hue -= 360.0;
  const double ac = p2 * vc.nbb;
  const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
  const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
  const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
  const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
  // The 0.305 keeps the divisor above zero for black, where u is 0; t and the chroma then become
  // 0.
  const double t = p1 * std::hypot(a, b) / (u + 0.305);
  const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  return Cam16{hue, alpha * std::sqrt(j / 100.0), j};
}

Vec3 xyzFromCam16(double j, double chroma, double hue) {
  const ViewingConditions& vc = ViewingConditions::standard();
  // J = 0 would divide by zero. With alpha 0, t and gamma are 0 too, so a and b vanish and the
  // result is neutral.
  const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
  const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
  const double hueRadians = hue * std::numbers::pi / 180.0;
  const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
  const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
  const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double p2 = ac / vc.nbb;
  const double hSin = std::sin(hueRadians);
  const double hCos = std::cos(hueRadians);
  const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
  const double a = gamma * hCos;
  const double b = gamma * hSin;
  const Vec3 adapted{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                     (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                     (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
  Vec3 rgb;
  for (int i = 0; i < 3; ++i) {
    // Undoes r = 400x / (x + 27.13) from the forward direction, giving x = 27.13r / (400 - r).
    // Past 400 that turns negative, and the floor at 0 keeps the power below defined.
    const double base =
        std::max(0.0, 27.13 * std::abs(adapted[i]) / (400.0 - std::abs(adapted[i])));
    rgb[i] = sign(adapted[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42) / vc.rgbD[i];
  }
  return multiply(kCam16RgbToXyz, rgb);
}

// The linear sRGB colour of a hue and chroma whose luminance is `y`, found by bisection on J
// (luminance grows with J at a fixed hue and chroma).
Vec3 linearRgbAt(double hue, double chroma, double y) {
  // Forty halvings narrow the range from 100 to about 1e-10. The result may lie outside the sRGB
  // gamut, so callers have to test it with inGamut.
  double low = 0.0;
  double high = 100.0;
  Vec3 xyz{};
  for (int i = 0; i < 40; ++i) {
    const double j = (low + high) / 2.0;
    xyz = xyzFromCam16(j, chroma, hue);
    if (xyz[1] < y)
      low = j;
    else
      high = j;
  }
  return multiply(kXyzToSrgb, xyz);
}

bool inGamut(const Vec3& linear) {
  // Absorbs rounding in the search, so that a colour on the gamut's edge still counts as inside.
  // It cannot show: -0.01 encodes to about -0.33 of a channel step and rounds to 0, and 100.01
  // rounds to 255.
  constexpr double kSlack = 0.01;
  return std::all_of(linear.begin(), linear.end(),
                     [](double c) { return c >= -kSlack && c <= 100.0 + kSlack; });
}

QRgb rgbFromLinear(const Vec3& linear) {
  return qRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

}  // namespace

// Alpha is ignored. The tone comes from the luminance Y and not from the model's J, which is why
// toRgb has to search for J.
HctColor HctColor::fromRgb(QRgb argb) {
  const Vec3 linear{linearized(qRed(argb)), linearized(qGreen(argb)), linearized(qBlue(argb))};
  const Vec3 xyz = multiply(kSrgbToXyz, linear);
  const Cam16 cam = cam16FromXyz(xyz);
  return HctColor{cam.hue, cam.chroma, lstarFromY(xyz[1])};
}

QRgb HctColor::toRgb() const {
  if (tone <= 0.0001) return qRgb(0, 0, 0);
  if (tone >= 99.9999) return qRgb(255, 255, 255);
  const double y = yFromLstar(tone);
  // A grey needs no search, as its three channels are equal: tone 50 gives Y 18.42 and channel
  // 119.
  if (chroma < 0.0001) {
    const int grey = delinearized(y);
    return qRgb(grey, grey, grey);
  }
  // The neutral colour of this tone is the fallback if no tried chroma fits.
  Vec3 best = linearRgbAt(hue, 0.0, y);
  const Vec3 full = linearRgbAt(hue, chroma, y);
  // Tried first, since a colour that fits then skips the 24 rounds below, each of which runs a
  // 40-step search of its own.
  if (inGamut(full)) return rgbFromLinear(full);
  // The largest chroma that still fits the gamut.
  double low = 0.0;
  double high = chroma;
  // `low` is the largest chroma known to fit and `high` one that does not. From chroma 48, 24 is
  // tried first, then 36 if it fits or 12 if not. Hue and tone stay as asked; only chroma gives
  // way.
  for (int i = 0; i < 24; ++i) {
    const double candidate = (low + high) / 2.0;
    const Vec3 linear = linearRgbAt(hue, candidate, y);
    if (inGamut(linear)) {
      low = candidate;
      best = linear;
    } else {
      high = candidate;
    }
  }
  return rgbFromLinear(best);
}

QColor TonalPalette::tone(int value) const {
  return QColor::fromRgb(HctColor{hue, chroma, static_cast<double>(value)}.toRgb());
}

ColorScheme colorSchemeFromSeed(QRgb seed, Brightness brightness) {
  const HctColor source = HctColor::fromRgb(seed);
  // A dull seed is lifted so that the primary colour stays vivid: chroma 30 becomes 48, while 70
  // is kept.
  const TonalPalette a1{source.hue, std::max(48.0, source.chroma)};
  const TonalPalette a2{source.hue, 16.0};
  // The remainder wraps the turned hue: 330 + 60 = 390 becomes 30.
  const TonalPalette a3{std::fmod(source.hue + 60.0, 360.0), 24.0};
  const TonalPalette n1{source.hue, 4.0};
  const TonalPalette n2{source.hue, 8.0};
  // Independent of the seed, so errors stay red in every scheme.
  const TonalPalette e{25.0, 84.0};

  ColorScheme s;
  s.brightness = brightness;
  const bool dark = brightness == Brightness::dark;
  // Accent roles: the colour, the text on it, its container, the text on the container.
  const auto accents = [dark](const TonalPalette& p, QColor& color, QColor& on, QColor& container,
                              QColor& onContainer) {
    // Each text tone is at least 60 away from the tone it stands on. As tone alone fixes
    // luminance, the contrast hardly depends on the seed: 100 on 40 gives about 6.5 to 1. Keep
    // that distance when changing a pair.
    color = p.tone(dark ? 80 : 40);
    on = p.tone(dark ? 20 : 100);
    container = p.tone(dark ? 30 : 90);
    onContainer = p.tone(dark ? 90 : 10);
  };
  accents(a1, s.primary, s.onPrimary, s.primaryContainer, s.onPrimaryContainer);
  accents(a2, s.secondary, s.onSecondary, s.secondaryContainer, s.onSecondaryContainer);
  accents(a3, s.tertiary, s.onTertiary, s.tertiaryContainer, s.onTertiaryContainer);
  accents(e, s.error, s.onError, s.errorContainer, s.onErrorContainer);
  s.background = n1.tone(dark ? 10 : 99);
  s.onBackground = n1.tone(dark ? 90 : 10);
  s.surface = n1.tone(dark ? 10 : 99);
  s.onSurface = n1.tone(dark ? 90 : 10);
  s.surfaceVariant = n2.tone(dark ? 30 : 90);
  s.onSurfaceVariant = n2.tone(dark ? 80 : 30);
  s.outline = n2.tone(dark ? 60 : 50);
  s.outlineVariant = n2.tone(dark ? 30 : 80);
  s.shadow = n1.tone(0);
  s.scrim = n1.tone(0);
  s.inverseSurface = n1.tone(dark ? 90 : 20);
  s.onInverseSurface = n1.tone(dark ? 20 : 95);
  // The primary tone of the opposite brightness, as it stands on the inverse surface.
  s.inversePrimary = a1.tone(dark ? 40 : 80);
  return s;
}

std::optional<QColor> secondaryContainerIfDark(const ColorScheme& scheme) {
  if (scheme.brightness != Brightness::dark) return std::nullopt;
  // A default-constructed QColor is invalid, so a scheme whose container was never filled in falls
  // back to its secondary colour.
  return scheme.secondaryContainer.isValid() ? scheme.secondaryContainer : scheme.secondary;
}

QColor mixColors(const QColor& base, const QColor& other, double amount) {
  // Blends the encoded sRGB channels, not linear light, and alpha likewise: 0.2 towards 0.6 by
  // 0.25 gives 0.3. The amount is not clamped, so callers keep it within 0 to 1.
  const auto mix = [amount](double a, double b) { return a + (b - a) * amount; };
  return QColor::fromRgbF(static_cast<float>(mix(base.redF(), other.redF())),
                          static_cast<float>(mix(base.greenF(), other.greenF())),
                          static_cast<float>(mix(base.blueF(), other.blueF())),
                          static_cast<float>(mix(base.alphaF(), other.alphaF())));
}

}  // namespace bryndle
