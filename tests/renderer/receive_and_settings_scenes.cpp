// The scenes of the receive side and the settings: the request and offer pages, the receive
// options, the progress of an incoming transfer, the receive screen and the settings screen.

#include <QAbstractButton>
#include <QDateTime>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <vector>

#include "config/foundation/navigator.h"
#include "config/foundation/theme.h"
#include "page_scenes.h"
#include "pages/progress_page.h"
#include "pages/receive_options_page.h"
#include "pages/receive_page.h"
#include "pages/settings_dialogs.h"
#include "pages/settings_tab.h"
#include "provider/network/server_service.h"
#include "provider/persistence_service.h"
#include "provider/receive_history_service.h"
#include "provider/security_context.h"
#include "provider/settings_service.h"
#include "support/event_loop.h"
#include "util/native/file_saver.h"
#include "util/shell_entries.h"

namespace bryndle::test {
// A namespace of their own: the scene files are built as one unit, and each has its helpers.
namespace receive_scenes {
namespace {

using Scene = PageScene;

// Looks through the whole window for a button with this object name. If there is none the click is
// skipped without a word, so a renamed control shows up as a picture of the page before it and not
// as a crash.
void click(Scene& scene, const char* objectName) {
  auto* control = scene.window->findChild<QAbstractButton*>(QString::fromLatin1(objectName));
  if (control) QTest::mouseClick(control, Qt::LeftButton);
}

// The file saver of the scenes' servers, set by their caller.
FileSaver* sceneFileSaver = nullptr;

// A receive session as a peer's request would make it, without a listening server: the
// renderer opens no socket.
class StillHost final : public ReceiveHost {
 public:
  // The host answers with constants, and its coroutines end without waiting, so nothing from the
  // machine's own settings, favorites or folders reaches a picture.
  ReceiveSettings receiveSettings() const override { return {}; }
  std::optional<QString> favoriteAlias(const QString&) const override { return std::nullopt; }
  QCoro::Task<void> addHistoryEntry(HistoryAddition) override { co_return; }
  QString defaultDownloadDirectory() const override {
    return QStringLiteral("/home/user/Downloads");
  }
  QString temporaryDirectory() const override { return QStringLiteral("/tmp"); }
  QCoro::Task<void> notifySenderOfCancel(Device, QString) override { co_return; }
  bool cancelSendSessionByReceiver(std::optional<QString>, QString) override { return false; }
};

// Leaving out the preview gives a plain file offer. The message and link scenes pass their text as
// the preview of a single text file. The id is read as Latin-1 and the name as UTF-8, so ids
// should stay plain ASCII.
FileDto offered(const char* id, const char* name, qint64 size, FileType type,
                std::optional<QString> preview = {}) {
  return FileDto{.id = QString::fromLatin1(id),
                 .fileName = QString::fromUtf8(name),
                 .size = size,
                 .fileType = type,
                 .preview = std::move(preview)};
}

// Puts a session of `files` in the scene's server and the request page on the stack.
void incoming(Scene& scene, std::vector<FileDto> files,
              SessionStatus status = SessionStatus::waiting) {
  // The server gets this host through a shared pointer whose deleter does nothing, so the host
  // must outlive any server made here. Being static it does, and having no state it can serve one
  // scene after another.
  static StillHost host;
  AppContext& context = *scene.context;
  ServerService::Dependencies dependencies{
      .startSettings = {},
      .generateAlias = {},
      .tlsMaterial = {},
      .fingerprint = {},
      .installOtherRoutes = {},
      .receiveHost = std::shared_ptr<ReceiveHost>(&host, [](ReceiveHost*) {}),
      .receivePresenter = context.receivePresenter,
      .progress = &context.progress,
      .selection = &context.selectedReceivingFiles,
      .fileSaver = sceneFileSaver,
      .serverLimits = {}};
  // A new server replaces the one of an earlier call, and its receive controller is a new object
  // too. The presenter is therefore given the new controller's address right away, before anything
  // is shown through it.
  context.server = std::make_unique<ServerService>(std::move(dependencies));
  context.receivePresenter->setController(&context.server->receiveController());
  ReceiveSessionState session;
  session.sessionId = QStringLiteral("render-session");
  session.status = status;
  session.sender = Device{.ip = QStringLiteral("192.168.1.23"),
                          .alias = scene.alias("Pixel of Anna"),
                          .deviceModel = QStringLiteral("Pixel 7"),
                          .deviceType = DeviceType::mobile};
  session.senderAlias = session.sender.alias;
  // The id is the key, so two files with the same id would end up as one entry. Callers have to
  // give distinct ids.
  for (const FileDto& file : files)
    session.files.insertOrAssign(file.id, ReceivingFile{.file = file});
  session.destinationDirectory = scene.folder("/home/user/Downloads");
  ServerState state;
  state.alias = QStringLiteral("Receiver");
  state.session = session;
  // The presenter is told only the session's id in the next call, so the session itself has to be
  // in the server's state by then.
  context.server->setState(state);
  context.receivePresenter->showIncomingRequest(session.sessionId);
}

// The ids and their order are relied on elsewhere: receiving() gives out statuses by position and
// sets progress for "a" and "b", and the options scene unselects "c" and renames "a".
std::vector<FileDto> threeFiles(const Scene& scene) {
  return {FileDto{.id = QStringLiteral("a"),
                  .fileName = scene.fileName("holiday photo.JPG"),
                  .size = 2400000,
                  .fileType = FileType::image},
          offered("b", "report-final-version-2.pdf", 830000, FileType::pdf),
          offered("c", "song.mp3", 5100000, FileType::other)};
}

// The three files and as many more as `extra`, as a large selection of photos comes.
std::vector<FileDto> manyFiles(const Scene& scene, int extra) {
  std::vector<FileDto> files = threeFiles(scene);
  // With an extra of 27 this adds photo-1 to photo-27, from IMG_20261.jpg with 1,801,000 bytes to
  // IMG_20287.jpg with 1,827,000. With 0 the loop does not run and the three files stay alone.
  for (int i = 1; i <= extra; ++i) {
    files.push_back(FileDto{.id = QStringLiteral("photo-%1").arg(i),
                            .fileName = QStringLiteral("IMG_%1.jpg").arg(20260 + i),
                            .size = 1800000 + i * 1000,
                            .fileType = FileType::image});
  }
  return files;
}

// The request accepted and part of it received: the three files and `extra` more in the queue.
void receiving(Scene& scene, bool finished, int extra = 0) {
  // The session is first set up as a waiting request and then changed into a running one, so the
  // progress page comes after the same steps as an accepted transfer.
  incoming(scene, manyFiles(scene, extra));
  AppContext& context = *scene.context;
  // This is a copy. The changes below reach the server only when the whole state is set again, and
  // the session can be dereferenced because incoming() has just put one there.
  ServerState state = *context.server->state();
  ReceiveSessionState& session = *state.session;
  session.status = finished ? SessionStatus::finished : SessionStatus::sending;
  // Starting four seconds back gives the transfer a duration that is not zero. A finished one gets
  // its end from a second look at the clock, so it lasted about four seconds.
  session.startTime = QDateTime::currentMSecsSinceEpoch() - 4000;
  if (finished) session.endTime = QDateTime::currentMSecsSinceEpoch();
  // By position, a running transfer shows finished, sending and queue, while a finished one shows
  // finished, finished and skipped. One picture thus holds several kinds of row.
  const FileStatus statuses[] = {FileStatus::finished,
                                 finished ? FileStatus::finished : FileStatus::sending,
                                 finished ? FileStatus::skipped : FileStatus::queue};
  int i = 0;
  // The changed files go into a fresh map in the order of the loop, so each keeps its place and
  // the map being walked is not touched.
  OrderedMap<QString, ReceivingFile> files;
  for (const auto& [id, file] : session.files) {
    ReceivingFile next = file;
    // Files past the third repeat the last status. With 27 extra files, positions 3 to 29 are all
    // in the queue behind the third one.
    next.status = i < 3 ? statuses[i] : statuses[2];
    ++i;
    files.insertOrAssign(id, next);
  }
  session.files = files;
  context.server->setState(state);
  // Progress is kept apart from the session, under session id and file id, and is set before the
  // page opens. At 0.4 the second file stands at 332,000 of its 830,000 bytes; the third has no
  // progress set.
  context.progress.setProgress(session.sessionId, QStringLiteral("a"), 1.0);
  context.progress.setProgress(session.sessionId, QStringLiteral("b"), finished ? 1.0 : 0.4);
  context.receivePresenter->showProgress(session.sessionId);
  // The cast gives null when another page is on top, and then there is nothing to redraw.
  if (auto* page = qobject_cast<ProgressPage*>(context.navigator->top()->widget()))
    page->redrawNow();
}

// A history that lives in memory only.
class MemoryHistoryStore final : public ReceiveHistoryStore {
 public:
  // Reads are empty and writes are dropped, so the entries shown exist only in the state that
  // openReceiveHistory() sets on the service.
  QStringList getReceiveHistory() const override { return {}; }
  QCoro::Task<void> setReceiveHistory(QStringList) override { co_return; }
  bool isSaveToHistory() const override { return true; }
};

// The receive screen with a few received files, one with a long name and one with markup.
void openReceiveHistory(Scene& scene) {
  auto history = std::make_unique<ReceiveHistoryService>(std::make_shared<MemoryHistoryStore>());
  // One fixed moment for the entries keeps the clock of the run out of the picture.
  const QDateTime when = QDateTime(QDate(2026, 12, 16), QTime(14, 5), Qt::UTC);
  const std::pair<const char*, std::int64_t> files[] = {
      {"holiday_photos_from_the_coast.jpeg", 3400000},
      {"report.pdf", 220000},
      {"<b>x</b>.txt", 12},
      {"song.flac", 31000000},
      {"backup.7z", 1200000000},
      {"notes", 900},
  };
  ReceiveHistory entries;
  for (const auto& [name, size] : files) {
    // The list is empty only for the first row, so that name alone goes through scene.fileName();
    // the others are taken as written. The name also serves as the entry's id, so the names must
    // differ.
    const QString fileName = entries.empty() ? scene.fileName(name) : QString::fromUtf8(name);
    entries.push_back(ReceiveHistoryEntry{.id = fileName,
                                          .fileName = fileName,
                                          .fileSize = size,
                                          .senderAlias = scene.alias("Peer"),
                                          .timestamp = when});
  }
  history->setState(std::move(entries));
  // The service has to be filled and in the context before the click, because the click is what
  // opens the receive screen.
  scene.context->receiveHistory = std::move(history);
  click(scene, "receiveCard");
}

// Entries that are read as absent and never written: the renderer leaves the user's
// autostart and Send-to entries alone.
class AbsentShellEntries final : public ShellEntries {
 public:
  QCoro::Task<bool> enableAutoStart(bool) override { co_return false; }
  QCoro::Task<bool> disableAutoStart() override { co_return false; }
  QCoro::Task<bool> isAutoStartEnabled() override { co_return false; }
  QCoro::Task<bool> isAutoStartHidden() override { co_return false; }
  QCoro::Task<bool> enableContextMenu() override { co_return false; }
  QCoro::Task<bool> disableContextMenu() override { co_return false; }
  QCoro::Task<bool> isContextMenuEnabled() override { co_return false; }
};

// A settings store of the scene's own in a temporary folder, with a few values set, for
// the settings screen.
void withSettings(Scene& scene) {
  // Static, so that the folder outlives the persistence service working in it and is removed when
  // the program ends. Scenes drawn in the same process share it.
  static QTemporaryDir folder;
  PersistenceOptions options;
  options.locations.appDataFolder = folder.filePath(QStringLiteral("settings-config"));
  options.locations.executableFolder = folder.filePath(QStringLiteral("settings-program"));
  // A default security context and a given alias take the place of generated ones, so nothing
  // random gets into the picture and no key has to be made.
  options.generateSecurityContext = [] { return StoredSecurityContext{}; };
  options.generateAlias = [alias = scene.alias("Kind Walnut")] { return alias; };
  scene.context->persistence = PersistenceService::initialize(std::move(options));
  // The settings service is built on the persistence service, so that one has to be in the context
  // first.
  scene.context->settings = std::make_unique<SettingsService>(*scene.context->persistence);
  // The root applies the theme of the settings: the one this picture is drawn in.
  SettingsState state = scene.context->settings->state();
  state.theme =
      appColorScheme().brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light;
  scene.context->settings->setState(state);
  scene.context->shellEntries = std::make_shared<AbsentShellEntries>();
}

// Waits up to five seconds for the page change to end, so that a dialog is not opened over a page
// still moving. The result is null when the tab is not found, and callers that use it test for
// that.
NewSettingsTab* settingsScreen(Scene& scene) {
  click(scene, "settingsButton");
  test::processEventsUntil([&] { return !scene.navigator().isAnimating(); }, 5000);
  return scene.window->findChild<NewSettingsTab*>(QStringLiteral("settingsTab"));
}

// An offer that came through a signalling server, on its page.
void offer(Scene& scene) {
  ReceivePageVm vm;
  vm.status = SessionStatus::waiting;
  vm.sender = Device{.alias = scene.alias("Bright Maple"),
                     .deviceModel = QStringLiteral("Pixel 8"),
                     .deviceType = DeviceType::mobile};
  // This sender has neither an address nor a usable port, unlike the one in incoming(), since the
  // offer did not come over a direct connection.
  vm.sender.port = -1;
  vm.files = {FileDto{.id = QStringLiteral("a"),
                      .fileName = scene.fileName("holiday photo.JPG"),
                      .size = 2400000,
                      .fileType = FileType::image},
              offered("b", "notes.txt", 1200, FileType::text)};
  // The callbacks are set but empty, so a button that calls one finds something to call and the
  // page stays as it is.
  vm.onAccept = [] {};
  vm.onDecline = [] {};
  vm.onClose = [] {};
  // Static, so the view model stays alive after this function returns and while the page is drawn.
  // The next offer replaces it.
  static std::shared_ptr<ReceivePageVmProvider> viewModel;
  viewModel = std::make_shared<ReceivePageVmProvider>(vm);
  scene.context->offerPresenter->showOffer(viewModel);
}

// An entry has a name, the function that brings its page up and, for pages that need settings,
// withSettings() as a third part. A scene that needs the settings service and lacks that third
// part would find none made here.
const PageEntry kReceiveAndSettingsPages[] = {
    {"settings", [](Scene& s) { settingsScreen(s); }, withSettings},
    {"settings-server-control",
     [](Scene& s) {
       if (auto* tab = settingsScreen(s)) tab->openServerControl();
     },
     withSettings},
    {"settings-alias",
     [](Scene& s) {
       if (auto* tab = settingsScreen(s)) tab->openAliasDialog();
     },
     withSettings},
    {"settings-alias-input",
     [](Scene& s) {
       if (auto* tab = settingsScreen(s)) tab->openAliasDialog();
       // The dialog opened in the line before is now on top of the navigator, so the field is
       // looked for there and not in the whole window.
       if (auto* field = s.navigator().top()->widget()->findChild<TextFieldWithActions*>(
               QStringLiteral("aliasField")))
         field->openInput();
     },
     withSettings},
    {"settings-port",
     [](Scene& s) {
       if (auto* tab = settingsScreen(s)) tab->openPortDialog();
       if (auto* input =
               s.navigator().top()->widget()->findChild<QLineEdit*>(QStringLiteral("portInput"))) {
         // With the old port selected, the typed 0 replaces it. Without this the digit would be
         // added to the old number, and the picture would show another input.
         input->selectAll();
         QTest::keyClicks(input, QStringLiteral("0"));
       }
     },
     withSettings},
    {"mobile-receive", [](Scene& s) { click(s, "receiveCard"); }, withSettings},
    {"receive-files", [](Scene& s) { incoming(s, threeFiles(s)); }},
    {"receive-message",
     [](Scene& s) {
       // The markup in the text lets the picture show whether the page draws the tags as plain
       // characters.
       incoming(s, {offered("m", "m.txt", 40, FileType::text,
                            s.message("See you at 8 at the station, <b>bring</b> the tickets"))});
     }},
    {"receive-link",
     [](Scene& s) {
       incoming(s, {offered("m", "m.txt", 40, FileType::text,
                            QStringLiteral("https://example.org/some/page?id=42"))});
     }},
    {"receive-canceled",
     [](Scene& s) { incoming(s, threeFiles(s), SessionStatus::canceledBySender); }},
    {"receive-offer", offer},
    {"receive-options",
     [](Scene& s) {
       incoming(s, threeFiles(s));
       // The selection is changed after the request is shown and before the options page opens, so
       // that page is built with "c" left out and "a" under its new name.
       s.context->selectedReceivingFiles.unselect(QStringLiteral("c"));
       s.context->selectedReceivingFiles.rename(QStringLiteral("a"), s.fileName("beach.jpg"));
       click(s, "receiveOptionsButton");
     }},
    {"rename-dialog",
     [](Scene& s) {
       incoming(s, threeFiles(s));
       click(s, "receiveOptionsButton");
       // Row 0 is the file with the id "a", the first that threeFiles() gives.
       if (auto* page = qobject_cast<ReceiveOptionsPage*>(s.navigator().top()->widget()))
         page->editName(0);
     }},
    {"quick-actions-dialog",
     [](Scene& s) {
       incoming(s, threeFiles(s));
       click(s, "receiveOptionsButton");
       click(s, "receiveOptionsQuickActionsButton");
     }},
    {"quick-actions-random",
     [](Scene& s) {
       incoming(s, threeFiles(s));
       // The order of the clicks matters: each looks for a button that belongs to the page or
       // dialog opened by the one before, and a button not yet there would be skipped.
       click(s, "receiveOptionsButton");
       click(s, "receiveOptionsQuickActionsButton");
       click(s, "quickActionRandom");
     }},
    {"progress-receiving",
     [](Scene& s) {
       receiving(s, false);
       click(s, "progressAdvancedButton");
     }},
    {"progress-finished", [](Scene& s) { receiving(s, true); }},
    {"progress-thirty-files", [](Scene& s) { receiving(s, false, 27); }},
    {"progress-canceled",
     [](Scene& s) {
       // The sender cancelled while the second file came: it and the third show "Canceled".
       receiving(s, false);
       ServerState state = *s.context->server->state();
       // Only the session's status and end time change here. The files keep the statuses sending
       // and queue, so the page has to derive their wording from the session.
       state.session->status = SessionStatus::canceledBySender;
       state.session->endTime = QDateTime::currentMSecsSinceEpoch();
       s.context->server->setState(state);
       if (auto* page = qobject_cast<ProgressPage*>(s.navigator().top()->widget()))
         page->redrawNow();
     }},
    {"receive-history", openReceiveHistory},
};

}  // namespace
}  // namespace receive_scenes

// The span points into a static table, so it stays valid for as long as the program runs.
std::span<const PageEntry> receiveAndSettingsScenes() {
  return receive_scenes::kReceiveAndSettingsPages;
}

// The pointer is not owned and is read when incoming() makes a server. It has to be set before
// such a scene is built, and the saver must live as long as the server using it.
void setSceneFileSaver(FileSaver* saver) { receive_scenes::sceneFileSaver = saver; }

}  // namespace bryndle::test
