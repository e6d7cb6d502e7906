#pragma once

// Logical pixels are 1/96 inch. The window is laid out in logical pixels and created in
// physical ones, so every coordinate is scaled by the monitor's DPI and truncated toward zero
// (12.5 becomes 12), as the rest of the system's window code expects.

namespace bryndle::runner {

inline constexpr unsigned kBaseDpi = 96;

inline double ScaleFactorForDpi(unsigned dpi) { return dpi / static_cast<double>(kBaseDpi); }

inline int Scale(int logical, double scale) { return static_cast<int>(logical * scale); }

}  // namespace bryndle::runner
