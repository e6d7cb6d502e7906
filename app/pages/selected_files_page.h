#pragma once

#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>

#include "dialogs/dialog_dependencies.h"

class QLabel;
class QListView;
class QPushButton;

namespace bryndle {

class LocaleSettings;
class Navigator;
class PageBar;
class SelectedItemsModel;
class SelectedSendingFilesNotifier;

namespace plugins {
struct DesktopPlugins;
}

// Whether an item is a text message: a text item that carries its bytes.
bool isMessageItem(const struct CrossFile& item);
// A card's title: a message in double quotes with its line breaks as blanks, else the name.
QString selectedItemTitle(const CrossFile& item);

// One card per item: thumbnail, title, size, and its buttons (edit for messages, delete).
class SelectedFileCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  static QRect deleteRect(const QRect& card);
  static QRect editRect(const QRect& card);

 Q_SIGNALS:
  void editRequested(int row);
  void deleteRequested(int row);
  void openRequested(int row);
};

// "Selection": what will be sent, with its count and size, "Delete all", and per item
// editing (messages), deleting and opening. Follows the selection as it changes anywhere.
class SelectedFilesPage : public QWidget {
  Q_OBJECT
 public:
  struct Dependencies {
    Navigator* navigator = nullptr;
    const LocaleSettings& locale;
    // The selection shown; null: an empty page.
    std::shared_ptr<SelectedSendingFilesNotifier> selectedSendingFiles;
    // Opens the items with the system.
    const plugins::DesktopPlugins& plugins;
  };

  explicit SelectedFilesPage(Dependencies dependencies, QWidget* parent = nullptr);

  QListView* list() const { return list_; }
  void editItem(int row);
  void deleteItem(int row);
  void openItem(int row);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refreshHeader();
  void retranslate();
  DialogDependencies dialogs() const { return {dependencies_.navigator, dependencies_.locale}; }

  Dependencies dependencies_;
  PageBar* bar_;
  QLabel* count_;
  QLabel* size_;
  QPushButton* deleteAll_;
  QListView* list_;
  SelectedItemsModel* model_ = nullptr;
};

}  // namespace bryndle
