#include "plugins/linux/linux_file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QPointer>

namespace bryndle::plugins {

namespace {

// Icons and type names from the file name alone. Qt's own provider sniffs the content of
// files whose name does not settle their type (a ".bin"), and reading them moves their
// access time: merely showing a folder would change the times the user then sends.
class NameOnlyIconProvider final : public QFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
  QIcon icon(const QFileInfo& info) const override {
    if (info.isDir()) return QFileIconProvider::icon(QFileIconProvider::Folder);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(
        mime.iconName(),
        QIcon::fromTheme(mime.genericIconName(), QFileIconProvider::icon(QFileIconProvider::File)));
  }
  QString type(const QFileInfo& info) const override {
    if (info.isDir()) return QFileIconProvider::type(info);
    return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
  }
};

}  // namespace

void LinuxFileDialogs::open(QWidget* parent, FileDialogRequest request, Done done) {
  QString directory = request.initialDirectory;
  if (directory.isEmpty()) directory = lastDirectory_.isEmpty() ? QDir::homePath() : lastDirectory_;
  auto* dialog = new QFileDialog(parent, request.title, directory);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  static NameOnlyIconProvider icons;
  dialog->setIconProvider(&icons);
  switch (request.kind) {
    case FileDialogRequest::Kind::openFiles:
      dialog->setFileMode(QFileDialog::ExistingFiles);
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      break;
    case FileDialogRequest::Kind::openDirectory:
      dialog->setFileMode(QFileDialog::Directory);
      dialog->setOption(QFileDialog::ShowDirsOnly);
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      break;
    case FileDialogRequest::Kind::saveFile:
      dialog->setFileMode(QFileDialog::AnyFile);
      dialog->setAcceptMode(QFileDialog::AcceptSave);
      dialog->selectFile(request.suggestedName);
      break;
  }
  if (!request.nameFilters.isEmpty()) dialog->setNameFilters(request.nameFilters);
  // finished() comes once, whether the user chose, cancelled or the parent went away.
  QPointer<LinuxFileDialogs> self(this);
  QObject::connect(dialog, &QFileDialog::finished, dialog,
                   [self, dialog, done = std::move(done)](int result) {
                     if (self && result == QDialog::Accepted)
                       self->lastDirectory_ = dialog->directory().absolutePath();
                     if (!done) return;
                     if (result == QDialog::Accepted) {
                       done(dialog->selectedFiles());
                     } else {
                       done(std::nullopt);
                     }
                   });
  dialog->open();
}

}  // namespace bryndle::plugins
