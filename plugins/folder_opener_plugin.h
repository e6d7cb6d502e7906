#pragma once

#include <QObject>
#include <QString>

namespace bryndle::plugins {

// Shows a folder in the file manager.
class FolderOpenerPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Opens `folder`; false when the platform refused.
  virtual bool openFolder(const QString& folder) = 0;
};

}  // namespace bryndle::plugins
