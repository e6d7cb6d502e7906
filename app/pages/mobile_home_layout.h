#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace bryndle {

class HomeActionCard;
class LocaleSettings;

// The home screen's cards: a header with the product name and the settings button, and the
// "Send Files" and "Receive Files" cards below it.
class MobileHomeLayout : public QWidget {
  Q_OBJECT
 public:
  // `locale` must outlive the layout.
  explicit MobileHomeLayout(const LocaleSettings& locale, QWidget* parent = nullptr);

  QToolButton* settingsButton() const { return settingsButton_; }
  QWidget* header() const { return header_; }
  // Takes the texts of the current table.
  void retranslate();

 Q_SIGNALS:
  void settingsPressed();
  void sendPressed();
  void receivePressed();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void updateIcons();

  const LocaleSettings& locale_;
  QWidget* header_;
  QLabel* title_;
  QToolButton* settingsButton_;
  HomeActionCard* sendCard_;
  HomeActionCard* receiveCard_;
};

}  // namespace bryndle
