/*
 * Supplies the home screen's English strings as inline functions, so several source files can
 * include them without duplicate definitions. QStringLiteral lays the characters out at compile
 * time, so a call allocates nothing and needs no translation table to be loaded.
 */
#pragma once

#include <QString>

namespace bryndle::home_texts {

// The home screen's texts in one place until the text table takes them over.
inline QString productName() { return QStringLiteral("Bryndle"); }
inline QString sendFiles() { return QStringLiteral("Send Files"); }
inline QString sendFilesDescription() {
  return QStringLiteral("Share images, videos, music, documents and other files across platforms");
}
inline QString receiveFiles() { return QStringLiteral("Receive Files"); }
inline QString receiveFilesDescription() {
  return QStringLiteral("Accept images, videos, music, documents and other files from other devices");
}
inline QString settings() { return QStringLiteral("Settings"); }
inline QString placeItemsToShare() { return QStringLiteral("Place items to share."); }
inline QString noItemsInClipboard() { return QStringLiteral("No items in Clipboard."); }

}  // namespace bryndle::home_texts
