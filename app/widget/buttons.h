#pragma once

#include <QColor>
#include <QPushButton>

#include <optional>

#include "config/foundation/color_scheme.h"
#include "widget/icons.h"

namespace bryndle {

// The kinds every page and dialog draws its buttons in: filled for the one main action of a
// place, tonal for a secondary action that should still stand out, outlined for a choice among
// equals (checkable, as toggles), text for the quiet rest (Cancel, Close, Options).
enum class ButtonKind { filled, tonal, outlined, text };

// The colours of a button of one kind in one state, from the scheme's roles. A transparent
// background lets the surface under the button show.
struct ButtonLook {
  QColor background;
  QColor foreground;
  std::optional<QColor> outline;
};

struct ButtonState {
  bool enabled = true;
  bool checked = false;
};

ButtonLook buttonLook(ButtonKind kind, const ColorScheme& scheme, ButtonState state = {});

// A push button drawn in one of the kinds: fully rounded ends, 16 pixels of space at the sides
// and 8 plus the desktop padding fix above and below, an optional icon before the text in the
// text's colour. It reads the scheme when it paints, so a theme change needs nothing more. When
// squeezed it shortens its text with "…" instead of pushing its row out of the window.
class Button : public QPushButton {
  Q_OBJECT
 public:
  explicit Button(ButtonKind kind, const QString& text = {}, QWidget* parent = nullptr);

  ButtonKind kind() const { return kind_; }
  void setKind(ButtonKind kind);
  void setMaterialIcon(MaterialIcon icon, int size = 18);
  void clearMaterialIcon();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr int kSidePadding = 16;
  static constexpr int kIconGap = 8;
  // The space above and below the text: 8, plus the desktop padding fix.
  static int verticalPadding();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int contentHeight() const;

  ButtonKind kind_;
  std::optional<MaterialIcon> icon_;
  int iconSize_ = 18;
};

// The width of a one-line text in whole pixels, rounded up, for size hints that must hold it.
int textWidth(const QFont& font, const QString& text);

// The kind of a button made by Button, or nothing for any other button.
std::optional<ButtonKind> buttonKindOf(const QAbstractButton* button);

}  // namespace bryndle
