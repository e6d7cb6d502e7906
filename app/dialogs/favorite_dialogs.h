#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/model/device.h"
#include "dialogs/dialog_dependencies.h"
#include "dialogs/dialog_frames.h"
#include "model/favorite_device.h"

class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace bryndle {

class FavoritesService;
class IsolateController;
class LocaleSettings;
class SettingsService;

// Asks the device at an address who it is: the device found there, or an exception whose
// text says why not.
using FavoriteProbe = std::function<QCoro::Task<Device>(QString ip, int port, bool https)>;
// The probe of the target discovery worker; without workers every probe fails.
FavoriteProbe workerFavoriteProbe(IsolateController* isolates);

// What the favourite dialogs use. Any of the services may be missing (null): the port field
// then starts at 0, a probe fails and nothing is stored.
struct FavoriteDialogDependencies {
  DialogDependencies dialogs;
  const SettingsService* settings = nullptr;
  FavoritesService* favorites = nullptr;
  IsolateController* isolates = nullptr;
};

// "Delete from favorites" for one favourite: "Delete" answers true, "Cancel" nothing.
// Object names: "favoriteDeleteDialog", "dialogContent", "cancelButton", "deleteButton".
class FavoriteDeleteDialog : public AlertDialog {
  Q_OBJECT
 public:
  FavoriteDeleteDialog(const LocaleSettings& locale, const FavoriteDevice& favorite,
                       QWidget* parent = nullptr);

 Q_SIGNALS:
  void answered(bool remove);
};

// Adds a favourite by its address ("Add to favorites", without a favourite) or edits one
// ("Settings"). Adding probes the address first and keeps the fingerprint the device there
// reports; a failed probe shows "Error" with its text behind the info button.
// Object names: "favoriteEditDialog", "favoriteNameInput", "favoriteIpInput",
// "favoritePortInput", "favoriteDeleteButton", "favoriteError", "favoriteErrorInfoButton",
// "cancelButton", "confirmButton".
class FavoriteEditDialog : public AlertDialog {
  Q_OBJECT
 public:
  FavoriteEditDialog(FavoriteDialogDependencies dependencies,
                     std::optional<FavoriteDevice> favorite, std::optional<Device> device,
                     FavoriteProbe probe, QWidget* parent = nullptr);

  bool probing() const { return probing_; }
  const std::optional<QString>& lastError() const { return lastError_; }

 private:
  QCoro::Task<> confirm();
  QCoro::Task<> askDelete();
  void setProbing(bool probing);

  FavoriteDialogDependencies dependencies_;
  std::optional<FavoriteDevice> favorite_;
  FavoriteProbe probe_;
  bool probing_ = false;
  std::optional<QString> lastError_;
  QLineEdit* name_;
  QLineEdit* ip_;
  QLineEdit* port_;
  QWidget* errorLine_;
  QPushButton* confirm_;
};

// Pushes the dialog and completes once it has gone. Without a probe, the worker's is used.
QCoro::Task<> openFavoriteEditDialog(FavoriteDialogDependencies dependencies,
                                     std::optional<FavoriteDevice> favorite,
                                     std::optional<Device> device, FavoriteProbe probe = {});
// Pushes the dialog and answers true for "Delete", nothing otherwise.
QCoro::Task<std::optional<bool>> askFavoriteDelete(DialogDependencies dialogs,
                                                   FavoriteDevice favorite);

}  // namespace bryndle
