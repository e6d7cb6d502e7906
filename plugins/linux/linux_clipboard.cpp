#include "plugins/linux/linux_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace bryndle::plugins {

ClipboardContent LinuxClipboard::read() const {
  ClipboardContent content;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return content;
  bool onlyLocalFiles = data->hasUrls();
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) {
      content.files << url.toLocalFile();
    } else {
      onlyLocalFiles = false;
    }
  }
  // Qt also reports the URLs of copied files as text; that text is not what the user copied.
  if (data->hasText() && !(onlyLocalFiles && !content.files.isEmpty())) {
    const QString text = data->text();
    if (!text.isEmpty()) content.text = text;
  }
  if (data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (!image.isNull()) content.image = image;
  }
  return content;
}

void LinuxClipboard::setText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

}  // namespace bryndle::plugins
