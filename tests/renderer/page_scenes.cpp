// The scenes of the page renderer and of the layout check: every page built so far, each
// reached from a fresh root over services that open no socket and touch no user file.

#include "page_scenes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

#include <QLineEdit>

#include "common/http/http_client_collection.h"
#include "config/foundation/navigator.h"
#include "config/foundation/theme.h"
#include "config/screen_dependencies.h"
#include "dialogs/favorite_dialogs.h"
#include "dialogs/input_dialogs.h"
#include "dialogs/notice_dialogs.h"
#include "dialogs/open_file_dialog.h"
#include "pages/apk_picker_page.h"
#include "pages/home_page.h"
#include "pages/language_page.h"
#include "pages/pickers.h"
#include "pages/selected_files_page.h"
#include "pages/send_page.h"
#include "pages/send_tab.h"
#include "provider/animation_switch.h"
#include "provider/favorites_service.h"
#include "provider/isolate/isolate_controller.h"
#include "provider/nearby_device_list_model.h"
#include "provider/network/nearby_devices_service.h"
#include "provider/network/send_notifier.h"
#include "provider/persistence_service.h"
#include "provider/security_context.h"
#include "provider/selected_sending_files_notifier.h"
#include "provider/settings_service.h"
#include "support/event_loop.h"
#include "support/pictures.h"
#include "widget/device_list_view.h"

namespace bryndle::test {
namespace {

using Scene = PageScene;

// Looks the control up by object name anywhere under the window. When none has that name nothing
// is clicked and nothing is reported, so a renamed control shows only as a picture of the page
// before it.
void click(Scene& scene, const char* objectName) {
  auto* control = scene.window->findChild<QAbstractButton*>(QString::fromLatin1(objectName));
  if (control) QTest::mouseClick(control, Qt::LeftButton);
}

// A press on the send screen's card of the device shown under that name.
void chooseDevice(Scene& scene, const QString& name) {
  // The list exists only once the send screen is open, so callers click through to it first.
  // Without a list or a model the call does nothing.
  auto* list = scene.window->findChild<DeviceListView*>(QStringLiteral("deviceList"));
  if (!list || !list->model()) return;
  // Every row is compared, so devices that share a name are each clicked. The match is on the
  // whole shown text: "Calm Otter" does not hit "Calm Otter 9".
  for (int row = 0; row < list->model()->rowCount(); ++row) {
    const QModelIndex index = list->model()->index(row, 0);
    // The row's rectangle is in viewport coordinates, which is why the click goes to the viewport
    // and not to the list itself.
    if (index.data().toString() == name)
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
  }
}

// Reads the bottom route, so the root must be shown already: this works in a page's reach step,
// not in its prepare step. The result is null if that route holds another kind of widget.
HomePage* homePage(Scene& scene) {
  return qobject_cast<HomePage*>(scene.navigator().first()->widget());
}

// The language page over a settings store of its own in a temporary folder: the scene
// builds no settings service.
void openLanguagePage(Scene& scene) {
  // The three statics are built on the first call and shared by all later scenes of the run, so
  // the page's settings outlive this function and the scene. They are destroyed in reverse order:
  // settings, then store, then the folder with its files.
  static QTemporaryDir folder;
  static std::unique_ptr<PersistenceService> persistence = [] {
    PersistenceOptions options;
    options.locations.appDataFolder = folder.filePath(QStringLiteral("config"));
    options.locations.executableFolder = folder.filePath(QStringLiteral("program"));
    // Hands back an empty context, so opening the store costs no key generation.
    options.generateSecurityContext = [] { return StoredSecurityContext{}; };
    return PersistenceService::initialize(std::move(options));
  }();
  static SettingsService settings(*persistence);
  auto* page = new LanguagePage(settings, *scene.context->locale);
  scene.navigator().push(
      std::make_unique<ScreenRoute>(QStringLiteral("language"), RouteKind::page, page));
}

// A few installed applications with icons of their own, as a phone lists them. Their package
// files are small files in a folder of the renderer's.
void withInstalledApps(Scene& scene) {
  // Static, because the paths handed to the fake plugin must stay valid after this function
  // returns. A later scene writes the same files again.
  static QTemporaryDir folder;
  // Draws a filled circle 88 pixels wide on a 96 pixel square (4 pixels of margin on each side)
  // and returns it as PNG bytes. The transparent fill comes first because a new QImage holds
  // undefined pixels.
  auto icon = [](QColor colour) {
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(image.rect().adjusted(4, 4, -4, -4));
    // Painting has to end before the image is encoded; the painter would otherwise still be active
    // on it.
    painter.end();
    return encodedPicture(image, "PNG");
  };
  // Makes one entry together with the package file it points to. Version and picture are optional,
  // so that rows lacking either of them are drawn too.
  auto app = [&](QString name, const char* package, std::optional<QString> version, qint64 size,
                 std::optional<QByteArray> picture) {
    const QString path = folder.filePath(QString::fromLatin1(package) + QStringLiteral(".apk"));
    QFile file(path);
    // Opening for writing empties a file left by an earlier scene, and resize then sets its length
    // without any content being written here. The picker thus finds the stated size on disk,
    // 98000000 bytes for the first entry.
    if (file.open(QIODevice::WriteOnly)) file.resize(size);
    return plugins::InstalledApplication{.packageName = QString::fromLatin1(package),
                                         .appName = std::move(name),
                                         .packageFilePath = path,
                                         .versionName = std::move(version),
                                         .icon = std::move(picture)};
  };
  // The entries cover the cases a row must cope with: markup in a name, which has to appear as
  // plain characters, no version, no icon, and a name that follows the scene's choice of texts.
  auto& apps = scene.plugins.installedApps;
  apps.withoutSystemApps = {
      app(QStringLiteral("Chrome"), "com.android.chrome", QStringLiteral("120.0.6099.144"),
          98000000, icon(QColor(0xea, 0x43, 0x35))),
      app(QStringLiteral("Maps"), "com.google.android.apps.maps", QStringLiteral("11.108.0101"),
          61000000, icon(QColor(0x34, 0xa8, 0x53))),
      app(QStringLiteral("<b>Notes</b>"), "org.example.notes", std::nullopt, 2400000, std::nullopt),
      app(scene.fileName("Camera with a very long name that does not fit on one line"),
          "org.example.camera.with.a.long.package.name", QStringLiteral("2.3"), 15000000,
          icon(QColor(0x42, 0x85, 0xf4))),
      app(QStringLiteral("Weather"), "org.example.weather", QStringLiteral("5.0.1"), 9100000,
          icon(QColor(0xfb, 0xbc, 0x05))),
      app(QStringLiteral("Clock"), "com.android.deskclock", QStringLiteral("7.4"), 4800000,
          std::nullopt),
  };
  // Both lists are equal, so the pictures do not depend on whether system apps are included.
  apps.withSystemApps = apps.withoutSystemApps;
}

// The app picker as the "App" picker opens it on a phone; the sizes are read off the main
// thread, so the picture waits for them, bounded.
ApkPickerPage* openAppPicker(Scene& scene) {
  // The pick stays unanswered, since nobody chooses a file here; its result is dropped and the
  // page is fetched from the navigator instead.
  static_cast<void>(pickFile(pickerDependencies(*scene.context),
                             PickFileAction{FilePickerOption::app, scene.root}));
  // The condition is never true, so this runs the event loop for the full 300 ms rather than
  // stopping early.
  test::processEventsUntil([] { return false; }, 300);
  // Null when the top route is not the picker; callers that go on to use the page check for that.
  return qobject_cast<ApkPickerPage*>(scene.navigator().top()->widget());
}

// A selection of a few kinds of item, and devices on the network: what the send screens show
// once the user picked something and the scan found peers.
void withSelectionAndDevices(Scene& scene) {
  auto item = [](QString name, qint64 size, FileType type = FileType::other) {
    CrossFile file;
    file.name = std::move(name);
    file.size = size;
    file.fileType = type;
    return file;
  };
  // Unlike the other items, which are only a name, a size and a type, the message carries its
  // content in memory. Its text holds markup and a line break on purpose, to show that both
  // survive as typed.
  CrossFile message = item(QStringLiteral("message.txt"), 23, FileType::text);
  message.bytes = scene.message("See you at <b>8</b>\nBring the slides").toUtf8();
  scene.context->selectedSendingFiles->setState(
      {item(scene.fileName("Quarterly report.pdf"), 2400000, FileType::pdf),
       item(QStringLiteral("holiday.mp4"), 734003200, FileType::video),
       item(QStringLiteral("notes.tar.gz"), 5300), message});
  // The scan workers are absent: the renderer sends nothing on any network.
  static auto* workers = new IsolateController(SyncState{});
  // Created once and never deleted, like the workers: each scene's service is given references to
  // them, and no destructor runs for them at exit.
  static auto* logger = new DiscoveryLogger;
  // Replaces the service in the context, so this has to run as a prepare step, before the root and
  // its pages are built.
  scene.context->nearbyDevices =
      std::make_unique<NearbyDevicesService>(*workers, *logger, NearbyFavorites{});
  // Keyed by address: a second device with the same address replaces the first instead of adding a
  // row.
  OrderedMap<QString, Device> devices;
  auto device = [](const char* ip, QString alias, const char* model, DeviceType type) {
    Device found;
    found.ip = QString::fromLatin1(ip);
    found.port = 53317;
    found.alias = std::move(alias);
    found.deviceModel = QString::fromLatin1(model);
    found.deviceType = type;
    return found;
  };
  devices.insertOrAssign(
      QStringLiteral("192.168.1.20"),
      device("192.168.1.20", scene.alias("Kind Walnut"), "Linux", DeviceType::desktop));
  devices.insertOrAssign(
      QStringLiteral("192.168.1.31"),
      device("192.168.1.31", QStringLiteral("<b>Quick</b> Fern"), "Android", DeviceType::mobile));
  // A device that a signalling server lists: no address, listed by its fingerprint.
  Device remote = device("", QStringLiteral("Bright Maple"), "Pixel 8", DeviceType::mobile);
  // The helper has set an empty address, which is not the same as none, so it is cleared here.
  remote.ip = std::nullopt;
  remote.port = -1;
  remote.signalingId = QStringLiteral("7d2c0a52-8d44-4c1e-9a53-0b7e2f1d9c11");
  remote.fingerprint = QStringLiteral("maple-fp");
  remote.discoveryMethods.insert(SignalingDiscovery{QStringLiteral("wss://signal.example/v1/ws")});
  // Devices from signalling are grouped by fingerprint, and one fingerprint may hold several of
  // them; here it holds one.
  OrderedMap<QString, OrderedSet<Device>> signaling;
  signaling.insertOrAssign(remote.fingerprint, OrderedSet<Device>{remote});
  scene.context->nearbyDevices->setState(
      NearbyDevicesState{}.copyWith({.devices = devices, .signalingDevices = signaling}));
}

// The send screen once a scan found many peers: desktops and phones, a favourite listed under
// its own name, a long alias, one without a model and one a signalling server lists. They
// come after the screen opened, since its start forgets what was found before.
class RenderedFavorites final : public FavoritesStore {
 public:
  QStringList getFavorites() const override {
    return {QStringLiteral(R"({"id":"f1","fingerprint":"fp-3","ip":"192.168.1.3","port":53317,)"
                           R"("alias":"Office printer PC","customAlias":true})")};
  }
  // Discards what is written, so the favourites are the same in every scene.
  QCoro::Task<void> setFavorites(QStringList) override { co_return; }
};

// The prepare half of the "send-devices" page; showManyDevices is the other half and relies on the
// service and the favourites set here.
void withManyDevices(Scene& scene) {
  withSelectionAndDevices(scene);
  scene.context->favorites =
      std::make_unique<FavoritesService>(std::make_shared<RenderedFavorites>());
}

void showManyDevices(Scene& scene) {
  click(scene, "sendCard");
  // Waits until the send screen has finished sliding in, at most 5 seconds, so that the devices
  // are added after its start and not before it.
  test::processEventsUntil([&] { return !scene.navigator().isAnimating(); }, 5000);
  test::drainEvents();
  // The three tables are read with the same index, i % 6, so they must keep the same length and
  // order.
  const char* aliases[] = {"Kind Walnut",
                           "<b>Quick</b> Fern",
                           "Tall Birch",
                           "Calm Otter",
                           "A device with a rather long alias that no narrow window holds",
                           "Green Heron"};
  const char* models[] = {"Linux", "Android", "Windows", "iPhone", "macOS", ""};
  const DeviceType types[] = {DeviceType::desktop, DeviceType::mobile, DeviceType::desktop,
                              DeviceType::mobile,  DeviceType::web,    DeviceType::server};
  // Starts from the current state. Should the two devices of withSelectionAndDevices still be
  // listed, the loop overwrites them, at i = 18 and i = 29, since the map is keyed by address.
  NearbyDevicesState state = scene.context->nearbyDevices->state();
  OrderedMap<QString, Device> devices = state.devices;
  for (int i = 0; i < 40; ++i) {
    Device found;
    found.ip = QStringLiteral("192.168.1.%1").arg(i + 2);
    found.port = 53317;
    found.fingerprint = QStringLiteral("fp-%1").arg(i + 2);
    found.alias =
        QString::fromUtf8(aliases[i % 6]) + (i < 6 ? QString() : QStringLiteral(" %1").arg(i));
    // An empty entry leaves the model unset instead of setting an empty text; this is the device
    // without a model.
    if (*models[i % 6]) found.deviceModel = QString::fromLatin1(models[i % 6]);
    found.deviceType = types[i % 6];
    devices.insertOrAssign(*found.ip, found);
  }
  scene.context->nearbyDevices->setState(state.copyWith({.devices = devices}));
  // The list takes up new devices at its refresh interval, so two intervals are waited out in
  // full. The rows must exist before the presses below can find them.
  test::processEventsUntil([] { return false; },
                           2 * NearbyDeviceListModel::kRefreshInterval.count());
  test::drainEvents();
  chooseDevice(scene, QStringLiteral("Office printer PC"));
  chooseDevice(scene, QStringLiteral("Calm Otter"));
  // The page scrolled so that step 2 is at its top.
  auto* scroll = scene.window->findChild<QScrollArea*>(QStringLiteral("sendTabScroll"));
  auto* step = scene.window->findChild<QWidget*>(QStringLiteral("stepSelectRecipients"));
  // The position is taken relative to the scrolled content, so it does not depend on how far the
  // page is scrolled already. Eight pixels stay free above the step: one at y = 300 gives 292. The
  // scroll bar limits the value to its range.
  if (scroll && step) {
    scroll->verticalScrollBar()->setValue(step->mapTo(scroll->widget(), QPoint()).y() - 8);
  }
  test::drainEvents();
}

// A send session in `status`, its page pushed as the send service pushes it; nothing is
// sent (the renderer's send service has no workers and never starts a transfer).
void sendStatus(Scene& scene, SessionStatus status, std::optional<QString> error = std::nullopt) {
  AppContext& context = *scene.context;
  // These statics live until the process ends and are shared by the send status scenes, so the
  // security context is generated only once per run.
  static auto* workers = new IsolateController(SyncState{});
  static auto* clients = new HttpClientProvider(std::chrono::milliseconds(500),
                                                generateSecurityContext(), [](const QString&) {});
  // Takes the place of the context's send service before any session is set, so that the
  // presenter's page and the state below belong together.
  context.send = std::make_shared<SendNotifier>(
      SendNotifierDependencies{*workers, context.progress, *clients, *context.sendPresenter,
                               [] {
                                 Device own;
                                 own.alias = QStringLiteral("Kind Walnut");
                                 own.deviceModel = QStringLiteral("Linux");
                                 own.deviceType = DeviceType::desktop;
                                 return own;
                               },
                               [] { return SendMode::single; }});
  // Built by hand instead of by a transfer: only the fields set here differ from a default
  // session, and the status alone decides which screen is drawn.
  SendSessionState session;
  session.sessionId = QStringLiteral("render-session");
  session.status = status;
  session.errorMessage = std::move(error);
  session.target.alias = scene.alias("<b>Quick</b> Fern");
  session.target.ip = QStringLiteral("192.168.1.31");
  session.target.deviceModel = QStringLiteral("Android");
  session.target.deviceType = DeviceType::mobile;
  SendSessions sessions;
  sessions.insertOrAssign(session.sessionId, session);
  // The page is opened by session id alone, so the session has to be in the state before the next
  // call.
  context.send->setState(sessions);
  context.sendPresenter->openSendPage(session.sessionId);
  // The tiles slide in and the status fades in after a delay of its own (which keeps its time
  // even with animations off); the picture waits for both, bounded.
  test::processEventsUntil([] { return false; }, 1000);
}

// The device behind the "add favourite" dialog, with no model or type. Its alias follows the
// scene's choice of texts.
Device favoriteCandidate(const Scene& scene) {
  Device device;
  device.ip = QStringLiteral("192.168.1.20");
  device.port = 53317;
  device.alias = scene.alias("Kind Walnut");
  device.fingerprint = QStringLiteral("render-fingerprint");
  return device;
}

// One line per page: later screens add theirs here.
const PageEntry kPages[] = {
    {"home", [](Scene&) {}},
    {"home-dragging", [](Scene& s) { s.plugins.dropTarget.enter(homePage(s)); }},
    {"mobile-send", [](Scene& s) { click(s, "sendCard"); }},
    {"send-selected",
     [](Scene& s) {
       // The list is on the send screen, so the card comes first and the wait after it;
       // chooseDevice would otherwise find no list and do nothing.
       click(s, "sendCard");
       test::drainEvents();
       // The list reads the devices on a later turn of the event loop.
       test::processEventsUntil([] { return false; },
                                2 * NearbyDeviceListModel::kRefreshInterval.count());
       // This alias is written as a literal and not taken from the scene's texts, so the device is
       // found with long and hostile texts as well.
       chooseDevice(s, QStringLiteral("Bright Maple"));
     },
     withSelectionAndDevices},
    {"send-devices", showManyDevices, withManyDevices},
    {"selected-files",
     [](Scene& s) {
       click(s, "sendCard");
       // Lets the send screen come up, because the next click looks for a button that is on it.
       test::drainEvents();
       click(s, "editSelectionButton");
     },
     withSelectionAndDevices},
    {"dialog-no-files",
     [](Scene& s) { static_cast<void>(showNoFilesDialog(dialogDependencies(*s.context))); }},
    {"dialog-cancel-session",
     [](Scene& s) { static_cast<void>(showCancelSessionDialog(dialogDependencies(*s.context))); }},
    {"dialog-error",
     [](Scene& s) {
       showErrorDialog(dialogDependencies(*s.context),
                       s.message("[500] <b>Internal</b> error while preparing the upload"));
     }},
    {"dialog-pin-invalid",
     [](Scene& s) { static_cast<void>(askPin(dialogDependencies(*s.context), true)); }},
    {"dialog-message",
     [](Scene& s) {
       static_cast<void>(
           askMessage(dialogDependencies(*s.context), s.message("First line\nSecond line")));
     }},
    {"dialog-open-file",
     [](Scene& s) {
       // Folder and name follow the scene's texts separately. With long texts the path has 200 + 1
       // + 200 = 401 characters; with hostile ones only the name changes.
       showOpenFileDialog(openFileDialogDependencies(*s.context),
                          s.folder("/home/user/Downloads") + u'/' + s.fileName("photo.jpg"),
                          FileType::image, false);
     }},
    {"dialog-cannot-open",
     [](Scene& s) {
       static_cast<void>(openCannotOpenFileDialog(
           dialogDependencies(*s.context),
           s.folder("/home/user/Downloads") + u'/' + s.fileName("gone.pdf")));
     }},
    {"send-status-waiting", [](Scene& s) { sendStatus(s, SessionStatus::waiting); }},
    {"send-status-declined", [](Scene& s) { sendStatus(s, SessionStatus::declined); }},
    {"send-status-error",
     [](Scene& s) {
       sendStatus(s, SessionStatus::finishedWithErrors, s.message("[500] <b>Internal</b> error"));
     }},
    {"dialog-favorite-add",
     [](Scene& s) {
       // The dialog takes either an existing favourite or a device to add. Here it is the device;
       // the edit scene below passes the favourite and no device.
       static_cast<void>(openFavoriteEditDialog(favoriteDialogDependencies(*s.context),
                                                std::nullopt, favoriteCandidate(s)));
     }},
    {"dialog-favorite-edit",
     [](Scene& s) {
       const FavoriteDevice favorite = FavoriteDevice::fromValues(
           QStringLiteral("render-fingerprint"), QStringLiteral("192.168.1.20"), 53317,
           s.alias("Desk upstairs"));
       static_cast<void>(
           openFavoriteEditDialog(favoriteDialogDependencies(*s.context), favorite, std::nullopt));
     }},
    {"dialog-favorite-delete",
     [](Scene& s) {
       static_cast<void>(
           askFavoriteDelete(dialogDependencies(*s.context),
                             FavoriteDevice::fromValues(QStringLiteral("render-fingerprint"),
                                                        QStringLiteral("192.168.1.20"), 53317,
                                                        s.alias("<b>Desk</b>"))));
     }},
    {"language", openLanguagePage},
    {"apk-picker-loading",
     [](Scene& s) {
       // Has to be set before the picker opens, so that the picker's request for the apps is
       // already held back.
       s.plugins.installedApps.hold = true;
       openAppPicker(s);
     },
     withInstalledApps, TargetPlatform::Android},
    {"apk-picker-list", [](Scene& s) { openAppPicker(s); }, withInstalledApps,
     TargetPlatform::Android},
    {"apk-picker-multi",
     [](Scene& s) {
       if (ApkPickerPage* page = openAppPicker(s)) {
         // The switch is flipped before the rows are tapped, so that both taps count as parts of
         // one selection.
         if (auto* toggle =
                 page->findChild<QAbstractButton*>(QStringLiteral("apkSelectMultipleSwitch")))
           toggle->click();
         page->tapRow(0);
         page->tapRow(2);
         test::drainEvents();
       }
     },
     withInstalledApps, TargetPlatform::Android},
    {"apk-picker-search",
     [](Scene& s) {
       if (ApkPickerPage* page = openAppPicker(s)) {
         // No app name contains "android", but three package names do (Chrome, Maps and Clock), so
         // the hits in this picture can only come from the package names.
         if (auto* field = page->findChild<QLineEdit*>(QStringLiteral("apkSearchField"))) {
           QTest::keyClicks(field, QStringLiteral("android"));
         }
         test::drainEvents();
       }
     },
     withInstalledApps, TargetPlatform::Android},
};

// Texts of `length` characters made of `words` over and over, ending in `ending`.
QString sceneLongText(const char* words, int length, const char* ending = "") {
  // The result has exactly `length` characters. For a long file name the 55 characters are
  // repeated to 220, cut to 196 and followed by ".pdf", which gives 200. `words` must not be
  // empty, or the loop would not end, and `length` must not be below the length of `ending`.
  const QString repeated = QString::fromLatin1(words);
  const QString end = QString::fromLatin1(ending);
  QString text;
  while (text.size() + end.size() < length) text += repeated;
  text.truncate(length - end.size());
  return text + end;
}

}  // namespace

// Only the usual texts use the argument; otherwise all file names of a scene are the same.
QString PageScene::fileName(const char* usual) const {
  if (texts == SceneTexts::usual) return QString::fromUtf8(usual);
  // The escape takes exactly four hex digits, so the name goes on with "gnp.scr". The mark makes
  // that part read from right to left, as "rcs.png", although the file really ends in .scr.
  if (texts == SceneTexts::hostile) return QString::fromUtf16(u"photo\u202egnp.scr");
  // No spaces: a name that no line break can shorten.
  return sceneLongText("Scan_of_the_signed_lease_agreement_with_every_appendix_", 200, ".pdf");
}

QString PageScene::alias(const char* usual) const {
  if (texts == SceneTexts::usual) return QString::fromUtf8(usual);
  if (texts == SceneTexts::hostile) return QString::fromUtf16(u"Bob\u202etxet");
  // Has spaces, unlike the long file name, so it can wrap. It has no ending and is cut in
  // mid-word: four repeats of 46 characters and 16 more.
  return sceneLongText("The shared family computer in the living room ", 200);
}

QString PageScene::message(const char* usual) const {
  if (texts == SceneTexts::usual) return QString::fromUtf8(usual);
  if (texts == SceneTexts::hostile)
    return QString::fromUtf16(u"see https://example.invalid/\u202emoc.knab");
  return sceneLongText("Please bring the printed tickets and the charger when you come. ", 200);
}

QString PageScene::folder(const char* usual) const {
  // Hostile texts keep the usual folder. The long one is cut right after a "/Projects", so it has
  // no slash at its end and callers can add their own.
  if (texts != SceneTexts::long_) return QString::fromUtf8(usual);
  return sceneLongText("/home/user/Documents/Projects/2026/Customer_presentations", 200);
}

std::span<const PageEntry> pageScenes() {
  // Built on the first call and not changed afterwards, so the returned span stays valid for the
  // rest of the run. The pages of this file come first.
  static const std::vector<PageEntry> all = [] {
    std::vector<PageEntry> entries(std::begin(kPages), std::end(kPages));
    const std::span<const PageEntry> more = receiveAndSettingsScenes();
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
  }();
  return all;
}

std::unique_ptr<PageScene> openPageScene(const PageEntry& page, RenderTheme theme, QSize size,
                                         SceneTexts texts) {
  // The order matters from here on: platform, theme and services are in place before the root is
  // built, because its pages read them, and `reach` needs a root that is shown.
  auto scene = std::make_unique<PageScene>(page.platform, texts);
  applyRenderTheme(theme);
  // May be left empty, and calling an empty function would throw. `reach` is called unchecked, so
  // every entry must have one.
  if (page.prepare) page.prepare(*scene);
  scene->showRoot(size);
  page.reach(*scene);
  // Transitions run to their end, bounded.
  processEventsUntil([&] { return !scene->navigator().isAnimating(); }, 5000);
  // The pointer rests in a corner, so no control is drawn under it.
  QTest::mouseMove(scene->window.get(), QPoint(size.width() - 1, size.height() - 1));
  // Handles what the pointer's move has set off, such as a control losing its hover look, before
  // the caller takes the picture.
  drainEvents();
  return scene;
}

QWidget* sceneDialog(PageScene& scene) {
  ScreenRoute* top = scene.navigator().top();
  // The route still owns the returned widget, so it is valid only while the dialog stays open.
  return top && top->kind() == RouteKind::dialog ? top->widget() : nullptr;
}

}  // namespace bryndle::test
