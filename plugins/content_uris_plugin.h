#pragma once

#include <QObject>
#include <QString>

namespace bryndle::plugins {

// Reading the content URIs by which some platforms hand over files (a path that is a URI of
// the platform's document providers rather than a file).
class ContentUrisPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Whether `uri` is such a URI on this platform.
  virtual bool isContentUri(const QString& uri) const = 0;
};

}  // namespace bryndle::plugins
