#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

class QWidget;

namespace bryndle::plugins {

// What a file or folder dialog asks for.
struct FileDialogRequest {
  enum class Kind { openFiles, openDirectory, saveFile };
  Kind kind = Kind::openFiles;
  QString title;
  QString initialDirectory;
  // Name filters in the dialog's own form ("Images (*.png *.jpg)"); empty takes every file.
  QStringList nameFilters;
  // The proposed name of a file to save.
  QString suggestedName;
};

// The platform's file and folder dialogs. They open window-modal and never block: `done` gets
// the chosen paths, or nothing when the user cancelled.
class FileDialogsPlugin : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  using Done = std::function<void(std::optional<QStringList>)>;
  virtual void open(QWidget* parent, FileDialogRequest request, Done done) = 0;
  // Deletes the copies the dialogs made of picked files. Throws where the platform's dialogs
  // offer no such cleanup (the desktop dialogs hand over the user's own files).
  virtual void clearTemporaryFiles() {
    throw std::runtime_error("The file dialogs keep no temporary files on this platform");
  }
};

}  // namespace bryndle::plugins
