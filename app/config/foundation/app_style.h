#pragma once

#include <QProxyStyle>

#include "config/foundation/color_scheme.h"

namespace bryndle {

// The colours of the small controls that Fusion would draw from the palette alone, which left
// them unreadable in the dark theme: check box outlines, scroll bar tracks and handles.
struct ControlColors {
  QColor checkBoxOutline;     // an unticked box, on every surface a box stands on
  QColor checkBoxFill;        // a ticked box
  QColor checkMark;           // the tick on the fill
  QColor scrollTrack;         // close to the page, so that it reads as the background
  QColor scrollHandle;        // clearly apart from the track
  QColor scrollHandleActive;  // hovered or dragged
};

ControlColors controlColorsOf(const ColorScheme& scheme);

// Fusion with our own check boxes (an outlined square, filled with a tick when ticked) and
// scroll bars (no arrow buttons, a quiet track, a handle in the outline colour). Everything else
// is Fusion's. It reads the colours the theme applied last.
class AppStyle : public QProxyStyle {
  Q_OBJECT
 public:
  AppStyle();

  static constexpr int kIndicatorSize = 18;
  static constexpr int kScrollBarExtent = 12;

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget = nullptr) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                       SubControl subControl, const QWidget* widget = nullptr) const override;
  SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   const QPoint& position,
                                   const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
};

}  // namespace bryndle
