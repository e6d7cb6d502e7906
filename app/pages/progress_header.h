#pragma once

#include <QWidget>

class QLabel;

namespace bryndle {

// The rows above the files of the progress page, which scroll away with them: the title and
// "Save to folder: " with the destination (only without an app bar), then the send session's
// error text in orange. A press on the destination asks for the folder to be opened.
class ProgressHeader : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressHeader(bool showTitle, QWidget* parent = nullptr);

  QLabel* title() const { return title_; }
  QWidget* folderRow() const { return folderRow_; }
  QLabel* folderPrefix() const { return folderPrefix_; }
  QLabel* folder() const { return folder_; }
  QLabel* sessionError() const { return sessionError_; }

 Q_SIGNALS:
  void folderPressed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* title_;
  QWidget* folderRow_;
  QLabel* folderPrefix_;
  QLabel* folder_;
  QLabel* sessionError_;
};

}  // namespace bryndle
