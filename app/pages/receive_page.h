#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/model/device.h"
#include "common/model/dto/file_dto.h"
#include "common/model/session_status.h"
#include "config/foundation/screen_route.h"
#include "model/receive_page_vm.h"
#include "pages/receive_options_page.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace bryndle {

class Button;

class DeviceBadge;
class FavoritesService;
class FittedLabel;
class IconLabel;
class LocaleSettings;
class Navigator;
struct ReceiveSessionState;
class SelectedReceivingFilesNotifier;
class ServerService;
class SettingsService;
namespace plugins {
class ClipboardPlugin;
class TaskbarPlugin;
class UrlLauncherPlugin;
}  // namespace plugins

// Whether a message is a link, for the subtitle: it parses strictly as an absolute URI (it
// has a scheme), with no blank in or around it.
bool isLink(const QString& message);
// Whether a link may be handed to the system to open: http, https and ftp with a host, and
// mailto, tel and sms. Schemes that run or read local things (file:, javascript:, data: and
// the like) are only copied.
bool isOpenableLink(const QString& message);

// The lines of a message as its text box holds them: each line longer than maxLine is broken
// into lines of at most maxLine characters, after the last blank where one is near. The box
// lays out whole lines (a line of 15 MB took half a GiB), and only those it shows. Copying
// takes the message itself.
void forEachDisplayLine(const QString& message, qsizetype maxLine,
                        const std::function<void(QStringView)>& line);
// The same lines joined by line breaks.
QString messageForDisplay(const QString& message, qsizetype maxLine);

// The incoming request of one receive session: who sends what, and the user's answer. The
// page belongs to its session id: once the server holds another session (or none) it is
// blank and its buttons do nothing. Leaving it in any way but its buttons declines a request
// that still waits, and closes one that its sender cancelled.
//
// The same page shows an offer that came through a signalling server, from its view model:
// its buttons call the model's callbacks and close the page. It keeps its own choice of
// files, has no options, and never touches the receive selection or the taskbar, which
// belong to a receive session that may wait underneath it.
class ReceivePage : public QWidget {
  Q_OBJECT
 public:
  // What the page reads and opens; the locale and the receive selection are required.
  struct Dependencies {
    const LocaleSettings* locale = nullptr;
    SelectedReceivingFilesNotifier* selection = nullptr;
    // Null: a request's page is blank.
    ServerService* server = nullptr;
    // Null: the page neither closes itself nor opens the options.
    Navigator* navigator = nullptr;
    // The names of favourites, for an offer's sender.
    FavoritesService* favorites = nullptr;
    // The colour mode, which draws "Decline" flat in yaru.
    SettingsService* settings = nullptr;
    plugins::TaskbarPlugin* taskbar = nullptr;
    plugins::ClipboardPlugin* clipboard = nullptr;
    plugins::UrlLauncherPlugin* urlLauncher = nullptr;
    // Shows a short message at the bottom of `page`; empty: the page's own snackbar.
    std::function<void(QPointer<QWidget> page, QString text)> showSnackbar{};
    // What the options page that "Options" opens is built with.
    ReceiveOptionsPage::Dependencies options{};
  };

  ReceivePage(Dependencies dependencies, QString sessionId, QWidget* parent = nullptr);
  ReceivePage(Dependencies dependencies, std::shared_ptr<ReceivePageVmProvider> viewModel,
              QWidget* parent = nullptr);
  ~ReceivePage() override;

  // The page as a route; the route's end answers a request that is still undecided.
  static std::unique_ptr<ScreenRoute> route(Dependencies dependencies, const QString& sessionId);
  static std::unique_ptr<ScreenRoute> route(Dependencies dependencies,
                                            std::shared_ptr<ReceivePageVmProvider> viewModel);

  const QString& sessionId() const { return sessionId_; }
  const ReceivePageVmProvider* viewModel() const { return viewModel_.get(); }

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What the page shows, from the session or from the view model, read afresh on every change
  // of the session: the number of files only, never the files, since the session changes with
  // every file that arrives.
  struct Shown {
    std::optional<SessionStatus> status;
    Device sender;
    QString senderName;
    std::size_t fileCount = 0;
    std::optional<QString> message;
  };

  void build();
  const ReceiveSessionState* session() const;
  std::optional<Shown> shown() const;
  void rebuild();
  void acceptOffer();
  void accept();
  void decline();
  void closeCanceled();
  void copyMessage();
  void openLink();
  void openOptions();
  void routeEnded(RouteEnd how);
  void popSelf();

  Dependencies dependencies_;
  QString sessionId_;
  std::shared_ptr<ReceivePageVmProvider> viewModel_;
  QPointer<ScreenRoute> route_;
  bool answered_ = false;
  bool selectedInitially_ = false;
  std::optional<SessionStatus> taskbarStatus_;  // the last status handed to the taskbar
  // The message in the text box and what was found of it, worked out once per message: the
  // page is rebuilt on every change of the session, and a message may be megabytes long.
  std::optional<QString> shownMessage_;
  bool shownLink_ = false;
  bool shownOpenableLink_ = false;
  bool showFullAddress_ = false;

  QWidget* content_;
  QVBoxLayout* column_;
  IconLabel* deviceIcon_;
  FittedLabel* name_;
  FittedLabel* compactName_;
  DeviceBadge* addressBadge_;
  DeviceBadge* modelBadge_;
  QLabel* subtitle_;
  QWidget* messageBox_;
  QPlainTextEdit* message_;
  QPushButton* copy_;
  QPushButton* open_;
  QPushButton* close_;
  QWidget* canceledRow_;
  QLabel* canceledText_;
  QPushButton* canceledClose_;
  QWidget* decideRow_;
  QPushButton* options_;
  Button* decline_;
  QPushButton* accept_;
};

}  // namespace bryndle
