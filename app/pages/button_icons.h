#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "widget/icons.h"

namespace bryndle {

// Gives a button a material icon drawn in its text colour, and draws it again in the new
// colour whenever the theme changes (call recolorButtonIcons from PaletteChange).
inline void setButtonIcon(QAbstractButton* button, MaterialIcon icon, int size = 20) {
  button->setProperty("materialIcon", static_cast<int>(icon));
  button->setProperty("materialIconSize", size);
  button->setIcon(materialIcon(icon, button->palette().color(QPalette::ButtonText), size));
}

inline void recolorButtonIcons(QWidget* root) {
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
    const QVariant icon = button->property("materialIcon");
    if (!icon.isValid()) continue;
    button->setIcon(materialIcon(static_cast<MaterialIcon>(icon.toInt()),
                                 button->palette().color(QPalette::ButtonText),
                                 button->property("materialIconSize").toInt()));
  }
}

}  // namespace bryndle
