/*
 * Draws check boxes and scroll bars in the colours of the application's scheme and leaves other
 * controls to the Fusion style. Scroll bar geometry comes from one place, subControlRect, which
 * both painting and hit testing call, so what is drawn and what reacts to the mouse stay in step.
 * Colours are worked out again at each paint, so a changed scheme shows at the next repaint.
 */
#include "config/foundation/app_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

#include "config/foundation/theme.h"

namespace bryndle {

ControlColors controlColorsOf(const ColorScheme& s) {
  ControlColors colors;
  colors.checkBoxOutline = s.onSurfaceVariant;
  colors.checkBoxFill = s.primary;
  colors.checkMark = s.onPrimary;
  colors.scrollTrack = mixColors(s.background, s.onBackground, 0.04);
  colors.scrollHandle = s.outline;
  colors.scrollHandleActive = s.onSurfaceVariant;
  return colors;
}

// The proxy style takes ownership of the Fusion style created here.
AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                          const QWidget* widget) const {
  switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
      return kIndicatorSize;
    case PM_ScrollBarExtent:
      return kScrollBarExtent;
    case PM_ScrollBarSliderMin:
      return 32;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

// Without a context menu, a right click on a scroll bar offers no scroll commands.
int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
  // A click on the track jumps there, as the handle is the only thing on the bar to aim at.
  if (hint == SH_ScrollBar_LeftClickAbsolutePosition) return true;
  if (hint == SH_ScrollBar_ContextMenu) return false;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                             QPainter* painter, const QWidget* widget) const {
  // Stand-alone check boxes and the check marks in item views share the drawing below; other
  // primitives go to the base style.
  if (element != PE_IndicatorCheckBox && element != PE_IndicatorItemViewItemCheck) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  const ColorScheme& scheme = appColorScheme();
  const ControlColors colors = controlColorsOf(scheme);
  const bool enabled = option->state & State_Enabled;
  const bool on = option->state & State_On;
  const bool partly = option->state & State_NoChange;
  // Disabled boxes keep their shape in a muted colour, as disabled text does.
  const auto shown = [&](const QColor& color) {
    return enabled ? color : mixColors(color, scheme.surface, 0.55);
  };
  // The box is 2 smaller than the available side, because the outline pen is 2 wide and centred on
  // the path: half of it lies outside the box and would otherwise leave the option's rectangle.
  const int side = std::min({option->rect.width(), option->rect.height(), kIndicatorSize});
  QRectF box(0, 0, side - 2, side - 2);
  box.moveCenter(QRectF(option->rect).center());
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QPainterPath square;
  square.addRoundedRect(box, 2, 2);
  if (on || partly) {
    painter->fillPath(square, shown(colors.checkBoxFill));
    QPen mark(shown(colors.checkMark), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(mark);
    const QPointF c = box.center();
    // Marks are laid out on a grid of 16 units, so they scale with the box: a side of 18 gives a
    // box of 16 and a unit of exactly 1.
    const qreal u = box.width() / 16.0;
    // The partly checked state is tested first, so it gets the dash even if the on flag is set
    // too.
    if (partly) {
      painter->drawLine(QPointF(c.x() - 4 * u, c.y()), QPointF(c.x() + 4 * u, c.y()));
    } else {
      QPainterPath tick;
      tick.moveTo(c.x() - 4.5 * u, c.y() + 0.2 * u);
      tick.lineTo(c.x() - 1.5 * u, c.y() + 3.2 * u);
      tick.lineTo(c.x() + 4.5 * u, c.y() - 3.2 * u);
      painter->drawPath(tick);
    }
  } else {
    painter->setPen(QPen(shown(colors.checkBoxOutline), 2.0));
    painter->drawPath(square);
  }
  painter->restore();
}

QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                               SubControl subControl, const QWidget* widget) const {
  // The cast gives null for an option that is not a slider option, and the base style then handles
  // the call.
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar)
    return QProxyStyle::subControlRect(control, option, subControl, widget);
  const QRect area = bar->rect;
  const bool horizontal = bar->orientation == Qt::Horizontal;
  const int length = horizontal ? area.width() : area.height();
  const int range = bar->maximum - bar->minimum;
  // With nothing to scroll the handle keeps the full length, which leaves both page areas empty.
  int handleLength = length;
  if (range > 0) {
    // The handle takes the visible share of the content: page step 100, range 300 and length 200
    // give 100 * 200 / 400 = 50. The product is formed in 64 bits, since large documents could
    // overflow an int.
    handleLength =
        static_cast<int>(static_cast<qint64>(bar->pageStep) * length / (range + bar->pageStep));
    // A range of 1900 would give a handle of 10, which is raised to 32. On a bar shorter than 32
    // the minimum drops to the bar's length, because std::clamp needs its lower bound not to
    // exceed the upper.
    handleLength = std::clamp(
        handleLength, std::min(length, pixelMetric(PM_ScrollBarSliderMin, option, widget)), length);
  }
  // The handle can travel over the length it does not cover: with length 200 and handle 50,
  // position 150 of 0 to 300 starts at 75.
  const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                            length - handleLength, bar->upsideDown);
  const auto along = [&](int from, int size) {
    return horizontal ? QRect(area.left() + from, area.top(), size, area.height())
                      : QRect(area.left(), area.top() + from, area.width(), size);
  };
  switch (subControl) {
    case SC_ScrollBarAddLine:
    case SC_ScrollBarSubLine:
      return {};  // no arrow buttons: the handle and the wheel move the view
    case SC_ScrollBarGroove:
      return area;
    case SC_ScrollBarSlider:
      return along(start, handleLength);
    case SC_ScrollBarSubPage:
      // Page areas and handle cover the bar without gaps or overlap, for example 75 + 50 + 75 =
      // 200.
      return along(0, start);
    case SC_ScrollBarAddPage:
      return along(start + handleLength, length - start - handleLength);
    default:
      return QProxyStyle::subControlRect(control, option, subControl, widget);
  }
}

QStyle::SubControl AppStyle::hitTestComplexControl(ComplexControl control,
                                                   const QStyleOptionComplex* option,
                                                   const QPoint& position,
                                                   const QWidget* widget) const {
  if (control != CC_ScrollBar)
    return QProxyStyle::hitTestComplexControl(control, option, position, widget);
  // Line buttons are left out because their rectangles are empty; a point outside the bar matches
  // no part.
  for (const SubControl part : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
    if (subControlRect(control, option, part, widget).contains(position)) return part;
  }
  return SC_None;
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                  QPainter* painter, const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  const ControlColors colors = controlColorsOf(appColorScheme());
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillRect(bar->rect, colors.scrollTrack);
  // A bar with nothing to scroll shows its bare track, although its handle rectangle then covers
  // the whole bar.
  if (bar->maximum > bar->minimum) {
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider) &&
                        (bar->state & (State_MouseOver | State_Sunken));
    // The inset affects painting alone: the handle can still be grabbed in the margin of 2 around
    // it.
    const QRectF handle =
        QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget)).adjusted(2, 2, -2, -2);
    // Half the shorter side rounds the ends fully: a handle of 50 by 12 is painted as 46 by 8 with
    // radius 4.
    const qreal radius = std::min(handle.width(), handle.height()) / 2.0;
    QPainterPath path;
    path.addRoundedRect(handle, radius, radius);
    painter->fillPath(path, active ? colors.scrollHandleActive : colors.scrollHandle);
  }
  painter->restore();
}

}  // namespace bryndle
