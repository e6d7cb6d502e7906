#pragma once

#include <QColor>
#include <QObject>

#include <optional>

namespace bryndle::plugins {

// The system's accent colour, when the platform gives one.
class AccentColorsPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual std::optional<QColor> accentColor() const = 0;
};

}  // namespace bryndle::plugins
