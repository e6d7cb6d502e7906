#pragma once

#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "widget/buttons.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace bryndle {

// A button of a dialog or sheet in one of the shared kinds; never the dialog's default button,
// so Enter does only what the dialog itself says.
Button* makeDialogButton(const QString& text, const QString& objectName, ButtonKind kind,
                         QWidget* parent = nullptr);

// The frame of every alert dialog here: a title, a content column and a row of actions along
// the bottom edge, right-aligned. Every text is plain text. Opened by the navigator as a card
// in the middle of the window over the dimmed page.
class AlertDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AlertDialog(const QString& title, QWidget* parent = nullptr);

  // The width range of every alert dialog; dialogs of their own keep to it too.
  static constexpr int kMinimumWidth = 280;
  static constexpr int kMaximumWidth = 560;

  QLabel* titleLabel() const { return title_; }
  QVBoxLayout* contentLayout() const { return content_; }
  // A paragraph of content (object name "dialogContent"); `selectable` lets the user select
  // and copy it.
  QLabel* addText(const QString& text, bool selectable = false);
  Button* addAction(const QString& text, const QString& objectName,
                    ButtonKind kind = ButtonKind::text);

  // As wide as its longest paragraph wants, from 280 to 560 pixels, so that a short notice
  // is not folded into a narrow column; the navigator narrows it to the window.
  QSize sizeHint() const override;

 private:
  QLabel* title_;
  QVBoxLayout* content_;
  QHBoxLayout* actions_;
};

// The frame of every bottom sheet here: the title (bold, 24 pt) and the description (16 pt)
// centred one below the other, then the content. The panel takes the width that the
// navigator gives the sheet (at most 550 pixels, centred), with rounded top corners in the
// page background colour and 20 pixels of padding.
class CustomBottomSheet : public QWidget {
  Q_OBJECT
 public:
  CustomBottomSheet(const QString& title, const QString& description, QWidget* content,
                    QWidget* parent = nullptr);

  QWidget* panel() const { return panel_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyColours();
  QWidget* panel_;
};

}  // namespace bryndle
