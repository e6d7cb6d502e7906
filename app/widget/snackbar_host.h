#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace bryndle {

// The snackbar area of one widget (a page, or the whole window): it shows one snackbar at a
// time along the widget's bottom edge, above its other children, and a new one replaces the
// one that is showing.
class SnackbarHost : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kDefaultDuration{4000};

  // Lives as long as `area`.
  explicit SnackbarHost(QWidget* area);

  // The host of `area`, made when it has none.
  static SnackbarHost* of(QWidget* area);

  void show(const QString& text, std::chrono::milliseconds duration = kDefaultDuration);
  void hide();
  // The snackbar that is showing, else null. Its text is plain text.
  QLabel* current() const { return current_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QWidget* area_;
  QPointer<QLabel> current_;
  QTimer hideTimer_;
};

// Shows `text` in the snackbar area above `context`: the nearest ancestor (or `context`
// itself) that has one, else the window's. Does nothing without a context.
void showSnackBar(QWidget* context, const QString& text,
                  std::chrono::milliseconds duration = SnackbarHost::kDefaultDuration);

}  // namespace bryndle
