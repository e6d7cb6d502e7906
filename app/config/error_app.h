#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QPlainTextEdit;

namespace bryndle {

// The screen that takes the application's place when start-up failed: the error and its
// stack trace in a read-only text field, and after the first frame the version above them.
class ErrorApp : public QWidget {
  Q_OBJECT

 public:
  ErrorApp(QString error, std::optional<QString> stackTrace, QWidget* parent = nullptr);

  static QString windowTitleText() { return QStringLiteral("Skiffra: Error"); }
  QString text() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString errorText() const;

  QString error_;
  std::optional<QString> stackTrace_;
  QPlainTextEdit* field_ = nullptr;
  bool shown_ = false;
};

}  // namespace bryndle
