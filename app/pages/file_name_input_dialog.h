#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

#include "config/foundation/screen_route.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace bryndle {

class LocaleSettings;

// What the file-name dialog makes of a typed text: the name to save under, or the error
// text to show. An empty text (as typed) is "cannot be empty"; the trimmed text must be a
// valid Windows file name; a name without a dot takes the original's extension, read from
// the original's last path segment.
struct FileNameCheck {
  std::optional<QString> name;
  QString error;
};
FileNameCheck checkFileNameInput(const QString& original, const QString& typed,
                                 const LocaleSettings& texts);

// Asks for the name of one offered file. Answers through `answered` with the name, and
// closes; Cancel, Esc or a removed route answer nothing.
class FileNameInputDialog : public QDialog {
  Q_OBJECT
 public:
  FileNameInputDialog(const LocaleSettings& texts, QString originalName, QString initialName,
                      QWidget* parent = nullptr);

  static std::unique_ptr<ScreenRoute> route(FileNameInputDialog* dialog);

  // As wide as the original name's line wants, within the alert dialogs' range; the navigator
  // narrows it to the window.
  QSize sizeHint() const override;

 Q_SIGNALS:
  void answered(const QString& name);

 private:
  void validate();
  void submit();

  const LocaleSettings& texts_;
  QString original_;
  QLabel* originalLabel_;
  QLineEdit* input_;
  QLabel* error_;
};

}  // namespace bryndle
