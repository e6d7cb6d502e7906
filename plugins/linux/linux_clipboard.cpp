#include "plugins/linux/linux_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace bryndle::plugins {

namespace {
// The picture formats whose bytes go on as they are, most preferred first.
constexpr const char* kImageFormats[] = {"image/png", "image/jpeg",  "image/gif",
                                         "image/bmp", "image/x-bmp", "image/x-ms-bmp"};
}  // namespace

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
  // The picture's own bytes, when the system offers them in one of our formats; only a
  // picture held as nothing but an image object is encoded here (as PNG).
  for (const char* format : kImageFormats) {
    const QString mime = QString::fromLatin1(format);
    if (!data->hasFormat(mime)) continue;
    QByteArray bytes = data->data(mime);
    if (bytes.isEmpty()) continue;
    content.image = ClipboardImage{std::move(bytes), mime};
    break;
  }
  if (!content.image && data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(data->imageData());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
      content.image = ClipboardImage{std::move(bytes), QStringLiteral("image/png")};
    }
  }
  return content;
}

void LinuxClipboard::setText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

}  // namespace bryndle::plugins
