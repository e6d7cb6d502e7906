#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTextLayout>
#include <QToolButton>
#include <QWidget>

#include <functional>

#include "widget/icons.h"

namespace bryndle {

class LocaleSettings;

// A tooltip that shows `text` exactly as typed. Tooltips guess whether they hold markup, and
// an escaped "&" alone reads as plain text: so the text is escaped and marked as rich text.
QString literalToolTip(const QString& text);

// The back arrow of page bars. Pressing it asks the navigator to pop the top page
// (backRequested), which that page may refuse.
class CustomBackButton : public QToolButton {
  Q_OBJECT
 public:
  explicit CustomBackButton(const LocaleSettings& texts, QWidget* parent = nullptr);

 Q_SIGNALS:
  void backRequested();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  const LocaleSettings& texts_;
};

// A round, flat icon button in the on-surface colour; 8 × 16 pixels of inner space on a
// desktop, 8 all round elsewhere.
class CustomIconButton : public QToolButton {
  Q_OBJECT
 public:
  CustomIconButton(MaterialIcon icon, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  MaterialIcon icon_;
};

// The bar at the top of a page: the back button and the title. `basicSkiffraAppbar`.
class PageBar : public QWidget {
  Q_OBJECT
 public:
  PageBar(const QString& title, const LocaleSettings& texts, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QLabel* titleLabel() const { return title_; }
  CustomBackButton* backButton() const { return back_; }

 Q_SIGNALS:
  void backRequested();

 private:
  CustomBackButton* back_;
  QLabel* title_;
};

// A linear bar 10 pixels high in the primary colour with the given corner radius.
class CustomProgressBar : public QWidget {
  Q_OBJECT
 public:
  CustomProgressBar(double progress, int cornerRadius, QWidget* parent = nullptr);

  double progress() const { return progress_; }
  void setProgress(double progress);
  QSize sizeHint() const override { return QSize(100, 10); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double progress_;
  int radius_;
};

// A check box, 5 pixels of space, then the label; a change calls the callback.
class LabeledCheckbox : public QWidget {
  Q_OBJECT
 public:
  LabeledCheckbox(const QString& label, bool value, std::function<void(bool)> onChanged,
                  QWidget* parent = nullptr);

  QCheckBox* checkBox() const { return box_; }
  void setLabel(const QString& label) { label_->setText(label); }

 private:
  QCheckBox* box_;
  QLabel* label_;
};

// A drop-down without underline on the input fill colour with 5-pixel corners. Choosing an
// item calls the callback with its value, unless that value is empty (an invalid QVariant).
class CustomDropdownButton : public QComboBox {
  Q_OBJECT
 public:
  CustomDropdownButton(QList<std::pair<QString, QVariant>> items, const QVariant& current,
                       std::function<void(const QVariant&)> onChanged, QWidget* parent = nullptr);
};

// A plain-text paragraph that wraps at word boundaries and, where one word is wider than the
// room (a long path or file name), inside that word, so that nothing of it is cut off.
class WrappingLabel : public QLabel {
  Q_OBJECT
 public:
  explicit WrappingLabel(const QString& text = {}, QWidget* parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Lays the text out in `width` pixels; answers the height it takes.
  int layOut(QTextLayout& layout, int width) const;
};

// A plain-text label of one line that shortens its text with "…" to the room it is given,
// so that a long name never widens its page. The whole text is its tooltip while cut.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  // Where the "…" goes: at the end (the default), or in the middle, which keeps the end of a
  // file name (its extension) readable.
  void setElideMode(Qt::TextElideMode mode);
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();

  QString full_;
  Qt::TextElideMode mode_ = Qt::ElideRight;
};

}  // namespace bryndle
