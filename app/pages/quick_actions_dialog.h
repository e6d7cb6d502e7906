#pragma once

#include <QDialog>
#include <QString>

#include <memory>

#include "config/foundation/screen_route.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace bryndle {

class LocaleSettings;
class SelectedReceivingFilesNotifier;

// Renames every chosen file at once, by a counter with a prefix or at random, through the
// receive selection; skipped files stay skipped.
class QuickActionsDialog : public QDialog {
  Q_OBJECT
 public:
  enum class Action { counter, random };

  QuickActionsDialog(const LocaleSettings& texts, SelectedReceivingFilesNotifier& selection,
                     QWidget* parent = nullptr);

  static std::unique_ptr<ScreenRoute> route(QuickActionsDialog* dialog);

 private:
  void choose(Action action);
  void refresh();
  void confirm();

  const LocaleSettings& texts_;
  SelectedReceivingFilesNotifier& selection_;
  Action action_ = Action::counter;
  bool prefixValid_ = true;
  QString randomExample_;

  class Button* counter_;
  class Button* random_;
  QWidget* counterBox_;
  QLineEdit* prefix_;
  QLabel* prefixError_;
  QCheckBox* padZero_;
  QCheckBox* sortFirst_;
  QLabel* example_;
};

}  // namespace bryndle
