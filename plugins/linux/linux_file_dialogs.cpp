#include "plugins/linux/linux_file_dialogs.h"

#include <QFileDialog>

namespace bryndle::plugins {

void LinuxFileDialogs::open(QWidget* parent, FileDialogRequest request, Done done) {
  auto* dialog = new QFileDialog(parent, request.title, request.initialDirectory);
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
  QObject::connect(dialog, &QFileDialog::finished, dialog,
                   [dialog, done = std::move(done)](int result) {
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
