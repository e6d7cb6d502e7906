#pragma once

#include <QObject>

#include <functional>

namespace bryndle::plugins {

// Permissions that some platforms ask the user for before files or pictures can be read.
enum class Permission { storage, photos, notifications };

class PermissionsPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool isGranted(Permission permission) const = 0;
  // Asks the user where the platform does so; `done` gets whether it is granted.
  virtual void request(Permission permission, std::function<void(bool)> done) = 0;
};

}  // namespace bryndle::plugins
