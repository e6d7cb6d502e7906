#include "plugins/linux/linux_file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace bryndle::plugins {

void LinuxFileDialogs::open(QWidget* parent, FileDialogRequest request, Done done) {
  QString directory = request.initialDirectory;
  if (directory.isEmpty()) directory = lastDirectory_.isEmpty() ? QDir::homePath() : lastDirectory_;
  auto* dialog = new QFileDialog(parent, request.title, directory);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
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
