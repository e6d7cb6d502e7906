/*
 * Reads the clipboard once and adds at most one kind of content to the sending selection, trying
 * text, then an image, then files; with none of them present it shows the caller's message.
 */
#include "config/clipboard_paste.h"

#include <QBuffer>
#include <QDateTime>

#include "provider/selected_sending_files_notifier.h"

namespace bryndle {

QCoro::Task<> pasteFromClipboard(QPointer<plugins::ClipboardPlugin> clipboard,
                                 std::shared_ptr<SelectedSendingFilesNotifier> selection,
                                 std::function<void(QString)> showSnackbar,
                                 QString nothingToPaste) {
  const plugins::ClipboardContent content =
      clipboard ? clipboard->read() : plugins::ClipboardContent{};
  // No selection ends the paste silently, while a missing clipboard plugin counts as empty content
  // and reaches the message at the end.
  if (!selection) co_return;
  if (content.text) {
    selection->dispatch(AddMessageAction{*content.text, std::nullopt});
    co_return;
  }
  if (content.image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    content.image->save(&buffer, "PNG");
    // The name stops at minutes, so two images pasted at 09:07 get the same name.
    const QString name = QStringLiteral("clipboard_%1.png")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm")));
    selection->dispatch(AddBinaryAction{bytes, name});
    co_return;
  }
  if (!content.files.isEmpty()) {
    std::vector<QString> paths(content.files.begin(), content.files.end());
    AddFilesAction<QString> action{std::move(paths), &CrossFileConverters::convertFile};
    co_await selection->dispatchAsync(std::move(action));
    co_return;
  }
  if (showSnackbar) showSnackbar(nothingToPaste);
}

}  // namespace bryndle
