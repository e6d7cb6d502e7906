#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "gen/app_locale.h"

namespace bryndle {

class LocaleSettings;
class PageBar;
class SettingsService;

// Lets the user choose the language of the texts: "System" (follow the device) or one of the
// built-in locales. The tick follows the stored setting, so a choice whose write fails leaves
// it where it was.
class LanguagePage : public QWidget {
  Q_OBJECT
 public:
  LanguagePage(SettingsService& settings, LocaleSettings& locale, QWidget* parent = nullptr);

  // The stored choice: nothing for "System".
  std::optional<AppLocale> currentChoice() const;
  // Stores the choice, then makes it current; the page stays open.
  QCoro::Task<> choose(std::optional<AppLocale> locale);

  PageBar* pageBar() const { return bar_; }

 Q_SIGNALS:
  void backRequested();
  // A choice ended, stored or not.
  void choiceHandled(bool stored);

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Row {
    std::optional<AppLocale> locale;
    QPushButton* button;
    QLabel* name;
    QLabel* tick;
  };

  void retranslate();
  void followSettings();

  SettingsService& settings_;
  LocaleSettings& locale_;
  PageBar* bar_;
  std::vector<Row> rows_;
  bool loadingStarted_ = false;
};

}  // namespace bryndle
