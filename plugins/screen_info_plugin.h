#pragma once

#include <QObject>
#include <QRect>

#include <vector>

namespace bryndle::plugins {

// One screen as the window manager places windows on it, in logical pixels.
struct ScreenInfo {
  QRect geometry;
  QRect availableGeometry;
  double scaleFactor = 1.0;
  bool primary = false;

  bool operator==(const ScreenInfo&) const = default;
};

// The screens that exist now.
class ScreenInfoPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual std::vector<ScreenInfo> screens() const = 0;
};

}  // namespace bryndle::plugins
