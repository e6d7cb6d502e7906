#pragma once

#include <QObject>
#include <QUrl>

namespace bryndle::plugins {

// Hands a link or a file to the system to open with its default program.
class UrlLauncherPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // False when the system has nothing that opens it.
  virtual bool launch(const QUrl& url) = 0;
};

}  // namespace bryndle::plugins
