#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace bryndle::plugins {

// A picture on the clipboard: its bytes as the system holds them, and their MIME type.
struct ClipboardImage {
  QByteArray bytes;
  QString mimeType;
};

// What the clipboard holds, each kind read apart.
struct ClipboardContent {
  // Text, unless the clipboard holds only local files.
  std::optional<QString> text;
  std::optional<ClipboardImage> image;
  // The local files among the clipboard's URLs, as paths.
  QStringList files;

  bool isEmpty() const { return !text && !image && files.isEmpty(); }
};

// The system clipboard.
class ClipboardPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual ClipboardContent read() const = 0;
  virtual void setText(const QString& text) = 0;
};

}  // namespace bryndle::plugins
