#pragma once

#include <QObject>

namespace bryndle::plugins {

// Network connectivity: tells when the machine's connections changed.
class ConnectivityPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Whether the platform can tell about changes at all; without it `changed` never fires.
  virtual bool canWatch() const = 0;

 Q_SIGNALS:
  void changed();
};

}  // namespace bryndle::plugins
