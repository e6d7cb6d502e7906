#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "plugins/clipboard_plugin.h"

namespace bryndle {

class SelectedSendingFilesNotifier;

// The paste shortcut's pick: what the clipboard holds goes into the selection of items to
// send, trying in order a text (one message), an image (a PNG named after the local time),
// then local files; an empty clipboard shows `nothingToPaste` through `showSnackbar`. Throws
// when files on the clipboard cannot be added; nothing of them is then added.
QCoro::Task<> pasteFromClipboard(QPointer<plugins::ClipboardPlugin> clipboard,
                                 std::shared_ptr<SelectedSendingFilesNotifier> selection,
                                 std::function<void(QString)> showSnackbar, QString nothingToPaste);

}  // namespace bryndle
