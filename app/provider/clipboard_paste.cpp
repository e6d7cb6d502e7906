/*
 * Turns the clipboard's content into items of the sending selection. pasteFromClipboard reads the
 * clipboard once, takes the first kind of content it finds and ends there, so a text hides an
 * image and an image hides files. An image passes through determineImageType and, for a BMP,
 * through convertBmpToPng, which works on a pool thread and resumes its caller through an answer
 * channel.
 */
#include "provider/clipboard_paste.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QThreadPool>

#include <stdexcept>

#include "core/answer_channel.h"
#include "provider/selected_sending_files_notifier.h"

namespace bryndle {

QString determineImageType(const QByteArray& bytes) {
  if (bytes.size() < 2) return QStringLiteral("png");
  const auto first = static_cast<unsigned char>(bytes[0]);
  const auto second = static_cast<unsigned char>(bytes[1]);
  if (first == 0xFF && second == 0xD8) return QStringLiteral("jpeg");
  if (first == 0x89 && second == 0x50) return QStringLiteral("png");
  if (first == 0x47 && second == 0x49) return QStringLiteral("gif");
  if (first == 0x42 && second == 0x4D) return QStringLiteral("bmp");
  return QStringLiteral("png");
}

QCoro::Task<QByteArray> convertBmpToPng(QByteArray bmp) {
  AnswerChannel<QByteArray> converted;
  QThreadPool::globalInstance()->start([converted, bmp]() mutable {
    QImage image;
    QByteArray out;
    // A failed decode or encode leaves `out` empty, which the waiter below turns into the
    // exception.
    if (image.loadFromData(bmp, "BMP")) {
      QBuffer buffer(&out);
      buffer.open(QIODevice::WriteOnly);
      if (!image.save(&buffer, "PNG")) out.clear();
    }
    // Answered on the main thread, whose event loop resumes the waiter.
    QMetaObject::invokeMethod(QCoreApplication::instance(),
                              [converted, out]() mutable { converted.resolve(out); });
  });
  const std::optional<QByteArray> png = co_await converted.wait();
  if (!png || png->isEmpty()) throw std::runtime_error("Failed to convert BMP to PNG");
  co_return *png;
}

QCoro::Task<> pasteFromClipboard(QPointer<plugins::ClipboardPlugin> clipboard,
                                 std::shared_ptr<SelectedSendingFilesNotifier> selection,
                                 std::function<void(QString)> showSnackbar,
                                 QString nothingToPaste) {
  const plugins::ClipboardContent content =
      clipboard ? clipboard->read() : plugins::ClipboardContent{};
  // Without a selection the paste ends silently, before the snackbar can be reached.
  if (!selection) co_return;
  if (content.text) {
    selection->dispatch(AddMessageAction{*content.text, std::nullopt});
    co_return;
  }
  if (content.image) {
    // The clipboard's own bytes go on; only a BMP becomes a PNG, and stays a BMP when that
    // conversion fails.
    QByteArray bytes = content.image->bytes;
    QString type = determineImageType(bytes);
    if (type == QLatin1String("bmp")) {
      try {
        auto converting = convertBmpToPng(bytes);
        bytes = co_await std::move(converting);
        // Set only after the conversion has succeeded: when it throws, `bytes` and `type` both
        // still describe the BMP.
        type = QStringLiteral("png");
      } catch (const std::exception&) {
        // Kept as it came.
      }
    }
    const QDateTime now = QDateTime::currentDateTime();
    // The type is joined on after formatting, because the "m" of "bmp" inside the format would be
    // read as minutes. A PNG pasted at 14:07 gets a name ending in "_14-07.png".
    const QString name = QStringLiteral("clipboard_") + QString::number(now.date().year()) +
                         now.toString(QStringLiteral("-MM-dd_HH-mm.")) + type;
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
    // The plain files go in as one action and are awaited before the folders, which follow one at
    // a time.
    if (!paths.empty()) {
      std::vector<PickedFile> picked;
      picked.reserve(paths.size());
      for (const QString& path : paths) picked.push_back(pickedFileAt(path));
      AddFilesAction<PickedFile> action{std::move(picked), &CrossFileConverters::convertPickedFile};
      co_await selection->dispatchAsync(std::move(action));
    }
    for (const QString& folder : folders) co_await selection->addDirectory(folder);
    co_return;
  }
  // Reached only when there was no text, no image and no file, which includes a clipboard plug-in
  // that is gone.
  if (showSnackbar) showSnackbar(nothingToPaste);
}

}  // namespace bryndle
