#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "widget/icons.h"

namespace bryndle {

class LocaleSettings;
class Navigator;
class SettingsTabController;
class TextController;

// An icon button that the input dialog of a field shows above its input.
struct TextFieldAction {
  MaterialIcon icon;
  QString tooltip;
  QString objectName;
  std::function<void()> pressed;
};

// A full-width button in the input fill colour, rounded like the inputs, that shows the
// field's text on one line (cut with an ellipsis). Pressing it opens a dialog titled with the
// field's name: the action buttons, then a centred input bound to the same text, focused at
// once, which reports each change the user makes; Enter or "Confirm" closes that dialog.
class TextFieldWithActions : public QPushButton {
  Q_OBJECT
 public:
  TextFieldWithActions(Navigator& navigator, const LocaleSettings& texts, QString name,
                       TextController& text, std::vector<TextFieldAction> actions,
                       std::function<void(QString)> onChanged, QWidget* parent = nullptr);

  // Opens the input dialog (what a press does).
  void openInput();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<Navigator> navigator_;
  const LocaleSettings& texts_;
  QString name_;
  QPointer<TextController> text_;
  std::vector<TextFieldAction> actions_;
  std::function<void(QString)> onChanged_;
};

// A centred input bound to a text that reports each change the user makes. On a TV it is a
// button like TextFieldWithActions instead, whose dialog holds the input and "Confirm".
class TextFieldTv : public QWidget {
  Q_OBJECT
 public:
  TextFieldTv(Navigator& navigator, const LocaleSettings& texts, QString name, TextController& text,
              std::function<void(QString)> onChanged, bool tv, QWidget* parent = nullptr);

  // The input on other devices; null on a TV.
  QLineEdit* input() const { return input_; }
  // The button on a TV; null elsewhere.
  TextFieldWithActions* button() const { return button_; }

 private:
  QLineEdit* input_ = nullptr;
  TextFieldWithActions* button_ = nullptr;
};

// Binds an input to a text both ways: the user's edits go to the text (and to `onChanged`),
// and changes of the text from elsewhere show in the input.
void bindInput(QLineEdit* input, TextController& text, std::function<void(QString)> onChanged);

// The settings screen's dialogs, each a route on `navigator`. `screen` is the settings
// screen: errors of the operations started here are shown on it.
//
// "Server Control" (route "serverControlDialog"): the status of the moment it opened and the
// buttons for that state; a press starts the operation and closes the dialog at once.
void showServerControlDialog(Navigator& navigator, const LocaleSettings& texts,
                             SettingsTabController& controller, QPointer<QWidget> screen);
// "Set Device Alias" (route "aliasDialog"), whose field opens "aliasInputDialog".
void showAliasDialog(Navigator& navigator, const LocaleSettings& texts,
                     SettingsTabController& controller, QPointer<QWidget> screen);
// "Set Port" (route "portDialog").
void showPortDialog(Navigator& navigator, const LocaleSettings& texts,
                    SettingsTabController& controller, QPointer<QWidget> screen);

}  // namespace bryndle
