#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "pages/settings_tab_controller.h"
#include "widget/icons.h"

namespace bryndle {

class ElidedLabel;
class LocaleSettings;
class Navigator;
class SettingsService;
namespace plugins {
class UrlLauncherPlugin;
}

// The maker's pages that the settings screen opens in the browser.
QUrl privacyPolicyUrl();
QUrl termsOfServiceUrl();

// The version line's text: the version name, a blank and the build number in parentheses.
QCoro::Task<QString> readVersionText();

// An on/off switch: a rounded track with a round thumb, the primary colour while on.
class SettingsSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SettingsSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(52, 32); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One row of a settings card: an icon in a small rounded tinted box, a title, an optional
// grey subtitle and, at the end, a given control or a chevron. Pressing the row clicks it.
class SettingsListTile : public QAbstractButton {
  Q_OBJECT
 public:
  // `trailing` (a switch) takes the chevron's place; the row takes ownership of it.
  SettingsListTile(MaterialIcon icon, QWidget* trailing = nullptr, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  // An empty subtitle is not shown.
  void setSubtitle(const QString& subtitle);
  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void applyColours();

  QWidget* iconBox_;
  QLabel* title_;
  // One line, cut with "…": an alias of any length never widens the page.
  ElidedLabel* subtitle_;
  IconLabel* chevron_ = nullptr;
  bool hovered_ = false;
  bool keyboardFocus_ = false;
};

// A rounded panel that holds rows or the version line.
class SettingsCard : public QFrame {
  Q_OBJECT
 public:
  explicit SettingsCard(QWidget* parent = nullptr);
  // Appends a row, with a dividing line before every row but the first.
  void addRow(QWidget* row);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int rows_ = 0;
};

// The settings screen behind the home page's "Settings": the version of the program, the
// server with its alias, port and encryption, and the privacy and terms pages.
class NewSettingsTab : public QWidget {
  Q_OBJECT
 public:
  // What the screen and its controller use. The locale, the navigator and the controller's
  // settings are required; the controller's `showError` shows the screen's errors too.
  struct Dependencies {
    SettingsTabController::Dependencies controller{};
    const LocaleSettings* locale = nullptr;
    // The screen's dialogs are routes on it.
    Navigator* navigator = nullptr;
    // Opens the privacy and terms pages; null: they do not open.
    plugins::UrlLauncherPlugin* urlLauncher = nullptr;
    // "Encryption disabled", after HTTPS was switched off.
    std::function<void()> showEncryptionDisabled{};
  };

  struct Options {
    // The version text; empty: the program's own. While it is read, and when reading fails,
    // the line shows the fallback version.
    std::function<QCoro::Task<QString>()> version;
  };

  explicit NewSettingsTab(Dependencies dependencies, Options options = {},
                          QWidget* parent = nullptr);
  ~NewSettingsTab() override;

  SettingsTabController* controller() const { return controller_; }

  void openServerControl();
  void openAliasDialog();
  void openPortDialog();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void refreshTexts();
  QCoro::Task<void> loadVersion(std::function<QCoro::Task<QString>()> version);
  QCoro::Task<void> changeHttps(bool https);
  void openLink(const QUrl& url);

  const LocaleSettings& locale_;
  Navigator* navigator_;
  SettingsService* settings_;
  plugins::UrlLauncherPlugin* urlLauncher_;
  std::function<void(QPointer<QWidget> screen, QString text)> showError_;
  std::function<void()> showEncryptionDisabled_;
  SettingsTabController* controller_;
  QLabel* logo_;
  QLabel* version_;
  std::optional<QString> versionText_;
  SettingsListTile* server_;
  SettingsListTile* alias_;
  SettingsListTile* port_;
  SettingsListTile* https_;
  SettingsSwitch* httpsSwitch_;
  SettingsListTile* privacy_;
  SettingsListTile* terms_;
};

}  // namespace bryndle
