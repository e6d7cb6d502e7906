#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "plugins/clipboard_plugin.h"

namespace bryndle {

class SelectedSendingFilesNotifier;

// "jpeg", "png", "gif" or "bmp" by the first two bytes; "png" for anything else.
QString determineImageType(const QByteArray& bytes);
// The picture in PNG, decoded and encoded off the main thread. Throws std::runtime_error
// "Failed to convert BMP to PNG" when nothing comes back.
QCoro::Task<QByteArray> convertBmpToPng(QByteArray bmp);

// The paste shortcut's pick: what the clipboard holds goes into the selection of items to
// send, trying in order a text (one message), an image (its own bytes, of the type that
// determineImageType finds, a BMP converted to PNG; named after the local time), then local
// files (as picked files); an empty clipboard shows `nothingToPaste` through `showSnackbar`. Throws
// when files on the clipboard cannot be added; nothing of them is then added.
QCoro::Task<> pasteFromClipboard(QPointer<plugins::ClipboardPlugin> clipboard,
                                 std::shared_ptr<SelectedSendingFilesNotifier> selection,
                                 std::function<void(QString)> showSnackbar, QString nothingToPaste);

}  // namespace bryndle
