#pragma once

#include <QColor>
#include <QObject>

#include <optional>

namespace bryndle::plugins {

// The system's accent colours, when the platform gives them. Either question may throw when
// asking the platform fails.
class AccentColorsPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The seed of the platform's core palette (Material You); most platforms have none.
  virtual std::optional<QColor> corePalette() const { return std::nullopt; }
  virtual std::optional<QColor> accentColor() const = 0;
};

}  // namespace bryndle::plugins
