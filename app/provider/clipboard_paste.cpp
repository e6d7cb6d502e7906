#include "provider/clipboard_paste.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>

#include "provider/selected_sending_files_notifier.h"

namespace bryndle {

QCoro::Task<> pasteFromClipboard(QPointer<plugins::ClipboardPlugin> clipboard,
                                 std::shared_ptr<SelectedSendingFilesNotifier> selection,
                                 std::function<void(QString)> showSnackbar,
                                 QString nothingToPaste) {
  const plugins::ClipboardContent content =
      clipboard ? clipboard->read() : plugins::ClipboardContent{};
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
    const QString name =
        QStringLiteral("clipboard_%1.png")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm")));
    selection->dispatch(AddBinaryAction{bytes, name});
    co_return;
  }
  if (!content.files.isEmpty()) {
    // A folder among the files is added with everything below it, instead of failing the
    // conversion of the whole paste.
    std::vector<QString> paths;
    std::vector<QString> folders;
    for (const QString& path : content.files)
      (QFileInfo(path).isDir() ? folders : paths).push_back(path);
    if (!paths.empty()) {
      AddFilesAction<QString> action{std::move(paths), &CrossFileConverters::convertFile};
      co_await selection->dispatchAsync(std::move(action));
    }
    for (const QString& folder : folders) co_await selection->addDirectory(folder);
    co_return;
  }
  if (showSnackbar) showSnackbar(nothingToPaste);
}

}  // namespace bryndle
