#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace bryndle::test {

// The picture as a file of that format ("PNG", "JPEG", "BMP") holds it.
inline QByteArray encodedPicture(const QImage& picture, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, format);
  return bytes;
}

}  // namespace bryndle::test
