#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "config/foundation/screen_route.h"
#include "model/apk_provider_param.h"
#include "plugins/installed_apps_plugin.h"

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QToolButton;

namespace bryndle {

class ApkListCache;
class ApkSizeCache;
class LocaleSettings;
class Navigator;
class PageBar;
class SelectedSendingFilesNotifier;
class SettingsSwitch;
class ThumbnailCache;

// The applications that the app picker lists, with the ones chosen so far in multi-select.
// An installed list can run into the thousands: only the rows on screen are drawn.
class ApkListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { packageNameRole = Qt::UserRole + 1, detailsRole, chosenRole, iconRole };

  ApkListModel(ApkSizeCache& sizes, QObject* parent = nullptr);

  void setApplications(std::vector<plugins::InstalledApplication> applications);
  void setChosen(const std::vector<plugins::InstalledApplication>& chosen);
  void setMultiSelect(bool multiSelect);
  bool multiSelect() const { return multiSelect_; }
  const plugins::InstalledApplication& applicationAt(int row) const {
    return applications_.at(static_cast<std::size_t>(row));
  }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // The small line under the name: the size and " • " once the size is known, then "v" and
  // the version when there is one.
  QString details(const plugins::InstalledApplication& application) const;

 private:
  ApkSizeCache& sizes_;
  std::vector<plugins::InstalledApplication> applications_;
  std::vector<QString> chosen_;
  bool multiSelect_ = false;
};

// One row: the icon in its 60-pixel frame, the name on one line, the details and the package
// name, and in multi-select a tick or a grey circle at the end. Rows are 10 pixels apart.
class ApkRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kIconEdge = 60;
  static constexpr int kRowGap = 10;

  ApkRowDelegate(ThumbnailCache& icons, QObject* parent = nullptr);
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  ThumbnailCache& icons_;
};

// Lists the installed applications to send their package files: a search, two filters, one
// app at a tap or several in multi-select. The search parameters and the choice belong to one
// showing of the page; the listings stay kept per filter for the next one.
class ApkPickerPage : public QWidget {
  Q_OBJECT
 public:
  struct Dependencies {
    Navigator* navigator = nullptr;
    const LocaleSettings& locale;
    // Where the chosen applications go; null: nowhere.
    std::shared_ptr<SelectedSendingFilesNotifier> selectedSendingFiles;
    // The listings, kept from one showing of the page to the next.
    std::function<ApkListCache&()> apkLists;
    ApkSizeCache& apkSizes;
  };

  explicit ApkPickerPage(Dependencies dependencies, QWidget* parent = nullptr);
  ~ApkPickerPage() override;

  static std::unique_ptr<ScreenRoute> route(Dependencies dependencies);

  // apkSearchParamProvider's value for this showing of the page.
  const ApkProviderParam& searchParams() const { return params_; }
  ApkListModel* model() const { return model_; }
  // Whether the list shows its progress indicator (still listing, or the listing failed).
  bool isLoading() const { return loading_; }
  // A tap on the row: toggles it in multi-select, else adds that application.
  void tapRow(int row);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Replaces the parameters: a new key loads its listing (or takes the kept one).
  void replaceParams(ApkProviderParam next);
  void refresh();
  void retranslate();
  void placeAddButton();
  void addChosen();
  void closePage();

  Dependencies dependencies_;
  ApkListCache& apkLists_;
  ApkProviderParam params_;
  // The key that the shown list was derived under; the multi-select switch flips the
  // parameters in place and leaves it, so the list is not asked for again.
  CachedApkProviderParam listedKey_;
  std::vector<plugins::InstalledApplication> chosen_;
  bool loading_ = true;
  bool adding_ = false;

  PageBar* bar_;
  QToolButton* menuButton_;
  QMenu* menu_;
  QAction* excludeSystem_;
  QAction* excludeNonLaunchable_;
  QLineEdit* search_;
  QAction* clear_;
  QLabel* count_;
  QLabel* multiLabel_;
  SettingsSwitch* multiSwitch_;
  QWidget* loadingView_;
  QListView* list_;
  ApkListModel* model_;
  ThumbnailCache* icons_;
  QPushButton* addButton_;
};

}  // namespace bryndle
