/*
 * Turns a choice of picker into items in the sending selection, and also clears the caches that
 * picking leaves behind. pickFile() starts the coroutine for the chosen option; each of them waits
 * for a dialog, plug-in or page, and all but the app picker then hand the result to the selection
 * notifier or the paste helper. Callback-style plug-ins are turned into awaitable answers with an
 * AnswerChannel, where a closed channel stands for a cancel. The widget that started the pick is
 * held through a QPointer, since it may disappear during any wait. ClearCacheAction runs its
 * plug-in steps first and the file deletion on a worker thread afterwards.
 */
#include "pages/pickers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/sleep_async.h"
#include "config/foundation/navigator.h"
#include "config/foundation/page_routes.h"
#include "config/foundation/theme.h"
#include "core/answer_channel.h"
#include "dialogs/input_dialogs.h"
#include "dialogs/notice_dialogs.h"
#include "gen/locale_settings.h"
#include "pages/apk_picker_page.h"
#include "plugins/desktop_plugins.h"
#include "provider/clipboard_paste.h"
#include "provider/selected_sending_files_notifier.h"
#include "util/platform_helpers.h"
#include "widget/snackbar_host.h"

namespace bryndle {
namespace {

// Created on first use and shared by all the pickers here.
const Logger& pickerLogger() {
  static const Logger logger(logger_names::filePickerHelper);
  return logger;
}

}  // namespace

// Fixed, untranslated names, used in PickFileAction::toString(); filePickerLabel() gives the
// translated ones. The return after the switch covers a value outside the enumeration.
QString filePickerName(FilePickerOption option) {
  switch (option) {
    case FilePickerOption::file:
      return QStringLiteral("file");
    case FilePickerOption::folder:
      return QStringLiteral("folder");
    case FilePickerOption::media:
      return QStringLiteral("media");
    case FilePickerOption::text:
      return QStringLiteral("text");
    case FilePickerOption::app:
      return QStringLiteral("app");
    case FilePickerOption::clipboard:
      return QStringLiteral("clipboard");
  }
  return QString();
}

namespace {

// Opens the plug-in's dialog and answers the chosen paths, or nothing for a cancel (and when
// there is no dialog plug-in at all).
QCoro::Task<std::optional<QStringList>> openDialog(const PickerDependencies& dependencies,
                                                   QPointer<QWidget> origin,
                                                   plugins::FileDialogRequest request) {
  if (!dependencies.plugins.fileDialogs) co_return std::nullopt;
  AnswerChannel<QStringList> answer;
  // If the originating widget is already gone, the dialog opens without a parent.
  QWidget* parent = origin ? origin->window() : nullptr;
  dependencies.plugins.fileDialogs->open(parent, std::move(request),
                                         [answer](std::optional<QStringList> paths) mutable {
                                           if (paths) {
                                             answer.resolve(*paths);
                                           } else {
                                             // Closing ends the wait below with an empty optional;
                                             // without it a cancel would leave the coroutine
                                             // suspended.
                                             answer.close();
                                           }
                                         });
  co_return co_await answer.wait();
}

// Shows the loading overlay on Android, waits for the chosen paths, and adds them to the selection
// as one action. Failures while adding are caught, so the overlay is still removed at the end.
QCoro::Task<> pickFiles(const PickerDependencies& dependencies, QPointer<QWidget> origin) {
  // Only one platform shows the loading overlay while its picker copies the files.
  QPointer<ScreenRoute> loading;
  if (PlatformEnvironment::current().platform == TargetPlatform::Android)
    loading = showLoadingDialog(dependencies.dialogs);
  plugins::FileDialogRequest request;
  request.kind = plugins::FileDialogRequest::Kind::openFiles;
  // Each task is made apart from its co_await: GCC 12 may destroy a temporary inside one twice.
  auto dialog = openDialog(dependencies, origin, request);
  const std::optional<QStringList> paths = co_await std::move(dialog);
  if (!paths) {
    pickerLogger().info(QStringLiteral("User canceled file picker"));
  } else if (!paths->isEmpty() && dependencies.selectedSendingFiles) {
    // The error is carried out of the handler as text because C++ allows no co_await inside a
    // catch block, and the notice has to be awaited.
    std::optional<QString> failure;
    try {
      // Added as picked files: the picker's name and modification time, no access time.
      std::vector<PickedFile> picked;
      picked.reserve(static_cast<std::size_t>(paths->size()));
      for (const QString& path : *paths) picked.push_back(pickedFileAt(path));
      AddFilesAction<PickedFile> action{std::move(picked), &CrossFileConverters::convertPickedFile};
      auto adding = dependencies.selectedSendingFiles->dispatchAsync(std::move(action));
      co_await std::move(adding);
    } catch (const std::exception& error) {
      failure = QString::fromUtf8(error.what());
    }
    // The user is told first; the warning follows once the notice is closed.
    if (failure) {
      auto notice = showNoPermissionDialog(dependencies.dialogs);
      co_await std::move(notice);
      pickerLogger().warning(QStringLiteral("Failed to pick files"), *failure);
    }
  }
  // The pointer is null where no overlay was shown, and also when its route has gone in the
  // meantime.
  if (loading) dependencies.dialogs.navigator->pop(loading);
}

// Works like pickFiles(), with three differences: it needs a live origin, shows the loading
// overlay on every platform, and adds the directory through addDirectory().
QCoro::Task<> pickFolder(const PickerDependencies& dependencies, QPointer<QWidget> origin) {
  if (!origin) co_return;
  QPointer<ScreenRoute> loading = showLoadingDialog(dependencies.dialogs);
  // The loading ring is drawn before the system's dialog takes the screen.
  co_await sleepAsync(kFolderPickerDelayMs);
  plugins::FileDialogRequest request;
  request.kind = plugins::FileDialogRequest::Kind::openDirectory;
  auto dialog = openDialog(dependencies, origin, request);
  const std::optional<QStringList> paths = co_await std::move(dialog);
  // An empty list counts as a cancel here, whereas pickFiles() passes over one without logging.
  if (!paths || paths->isEmpty()) {
    pickerLogger().info(QStringLiteral("User canceled file picker"));
  } else if (dependencies.selectedSendingFiles) {
    // A flag carries the failure out of the catch block, where co_await is not allowed. The
    // warning is already logged by the time the notice appears.
    bool failed = false;
    try {
      auto adding = dependencies.selectedSendingFiles->addDirectory(paths->front());
      co_await std::move(adding);
    } catch (const std::exception& error) {
      pickerLogger().warning(QStringLiteral("Failed to pick directory"),
                             QString::fromUtf8(error.what()));
      failed = true;
    }
    if (failed) {
      auto notice = showNoPermissionDialog(dependencies.dialogs);
      co_await std::move(notice);
    }
  }
  if (loading) dependencies.dialogs.navigator->pop(loading);
}

// The texts the media-library picker shows, by its own keys.
QMap<QString, QString> assetPickerTexts(const Translations& texts) {
  // The strings are copied into the map at the moment of the request, so a language change while
  // the picker is open does not alter them.
  const auto t = texts.assetPicker();
  return {{QStringLiteral("languageCode"), t.languageCode()},
          {QStringLiteral("confirm"), t.confirm()},
          {QStringLiteral("emptyList"), t.emptyList()},
          {QStringLiteral("loadFailed"), t.loadFailed()},
          {QStringLiteral("preview"), t.preview()},
          {QStringLiteral("select"), t.select()},
          {QStringLiteral("gifIndicator"), t.gifIndicator()},
          {QStringLiteral("unSupportedAssetType"), t.unSupportedAssetType()},
          {QStringLiteral("unableToAccessAll"), t.unableToAccessAll()},
          {QStringLiteral("viewingLimitedAssetsTip"), t.viewingLimitedAssetsTip()},
          {QStringLiteral("changeAccessibleLimitedAssets"), t.changeAccessibleLimitedAssets()},
          {QStringLiteral("accessAllTip"), t.accessAllTip()},
          {QStringLiteral("goToSystemSettings"), t.goToSystemSettings()},
          {QStringLiteral("accessLimitedAssets"), t.accessLimitedAssets()},
          {QStringLiteral("accessiblePathName"), t.accessiblePathName()},
          {QStringLiteral("sTypeAudioLabel"), t.sTypeAudioLabel()},
          {QStringLiteral("sTypeImageLabel"), t.sTypeImageLabel()},
          {QStringLiteral("sTypeVideoLabel"), t.sTypeVideoLabel()},
          {QStringLiteral("sTypeOtherLabel"), t.sTypeOtherLabel()},
          {QStringLiteral("sActionPlayHint"), t.sActionPlayHint()},
          {QStringLiteral("sActionPreviewHint"), t.sActionPreviewHint()},
          {QStringLiteral("sActionSelectHint"), t.sActionSelectHint()},
          {QStringLiteral("sActionSwitchPathLabel"), t.sActionSwitchPathLabel()},
          {QStringLiteral("sNameDurationLabel"), t.sNameDurationLabel()},
          {QStringLiteral("sUnitAssetCountLabel"), t.sUnitAssetCountLabel()}};
}

// Phones only: the media library's own picker, then its choice added to the selection.
QCoro::Task<> pickMedia(const PickerDependencies& dependencies, QPointer<QWidget> origin) {
  // Returning here, before the channel is made, matters: without a gallery plug-in nothing would
  // ever answer it.
  if (checkPlatformIsDesktop() || !dependencies.plugins.gallery) {
    pickerLogger().info(QStringLiteral("Picker not available on this platform: media"));
    co_return;
  }
  // The picker may restyle the system bars; they get the page's look back once it closed.
  const Brightness brightness = appColorScheme().brightness;
  AnswerChannel<std::vector<plugins::MediaAsset>> picked;
  plugins::MediaPickerRequest request{999,
                                      assetPickerTexts(dependencies.dialogs.locale.translations())};
  dependencies.plugins.gallery->pickMedia(
      origin ? origin->window() : nullptr, std::move(request),
      [picked](std::optional<std::vector<plugins::MediaAsset>> assets) mutable {
        if (assets) {
          picked.resolve(std::move(*assets));
        } else {
          picked.close();
        }
      });
  const std::optional<std::vector<plugins::MediaAsset>> assets = co_await picked.wait();
  if (origin) {
    // The brightness was read before the picker opened. The style is applied 500 ms after the
    // event loop next runs, and because the origin is the context of both timers, neither fires
    // once it is destroyed.
    QTimer::singleShot(0, origin, [origin, brightness] {
      QTimer::singleShot(500, origin,
                         [brightness] { updateSystemOverlayStyleWithBrightness(brightness); });
    });
  }
  // A cancel, an empty choice and an absent notifier all end here without a log entry.
  if (!assets || assets->empty() || !dependencies.selectedSendingFiles) co_return;
  // A failure is only logged; unlike the file and folder pickers, this one shows no notice.
  try {
    AddFilesAction<plugins::MediaAsset> action{*assets, &CrossFileConverters::convertMediaAsset};
    auto adding = dependencies.selectedSendingFiles->dispatchAsync(std::move(action));
    co_await std::move(adding);
  } catch (const std::exception& error) {
    pickerLogger().warning(QStringLiteral("Failed to pick media"), QString::fromUtf8(error.what()));
  }
}

// Only Android lists installed apps; elsewhere no control offers this picker.
QCoro::Task<> pickApp(const PickerDependencies& dependencies) {
  if (PlatformEnvironment::current().platform != TargetPlatform::Android ||
      !dependencies.dialogs.navigator) {
    pickerLogger().info(QStringLiteral("Picker not available on this platform: app"));
    co_return;
  }
  QPointer<ScreenRoute> page =
      dependencies.dialogs.navigator->push(ApkPickerPage::route(dependencies.appPicker));
  // No result is read from the page; the wait only keeps this pick unfinished until the route has
  // ended.
  co_await untilEnded(page);
}

QCoro::Task<> pickText(const PickerDependencies& dependencies) {
  auto asking = askMessage(dependencies.dialogs, std::nullopt);
  const std::optional<QString> text = co_await std::move(asking);
  // Only a missing answer is skipped; an empty string, if one were answered, would still be added
  // as a message.
  if (text && dependencies.selectedSendingFiles)
    dependencies.selectedSendingFiles->dispatch(AddMessageAction{*text, std::nullopt});
}

QCoro::Task<> pickClipboard(const PickerDependencies& dependencies, QPointer<QWidget> origin) {
  // Looked up before the paste starts, so the message is in the language that was current when the
  // user asked.
  const QString nothing = dependencies.dialogs.locale.translations().general().noItemsInClipboard();
  // Shows a message for the paste helper. Nothing appears if the origin has gone; otherwise a
  // showSnackbar hook set in the page routes takes precedence over the standard snackbar.
  auto snackbar = [routes = dependencies.pageRoutes, origin](const QString& text) {
    if (!origin) return;
    if (routes && routes->showSnackbar) {
      routes->showSnackbar(origin, text);
    } else {
      showSnackBar(origin, text);
    }
  };
  try {
    auto paste = pasteFromClipboard(dependencies.plugins.clipboard,
                                    dependencies.selectedSendingFiles, snackbar, nothing);
    co_await std::move(paste);
  } catch (const std::exception& error) {
    pickerLogger().warning(QStringLiteral("Failed to paste"), QString::fromUtf8(error.what()));
  }
}

}  // namespace

// The translated counterpart of filePickerName(), read from the table passed in, so a caller has
// to ask again after a language change.
QString filePickerLabel(const Translations& texts, FilePickerOption option) {
  const auto picker = texts.sendTab().picker();
  switch (option) {
    case FilePickerOption::file:
      return picker.file();
    case FilePickerOption::folder:
      return picker.folder();
    case FilePickerOption::media:
      return picker.media();
    case FilePickerOption::text:
      return picker.text_();
    case FilePickerOption::app:
      return picker.app();
    case FilePickerOption::clipboard:
      return picker.clipboard();
  }
  return QString();
}

MaterialIcon filePickerIcon(FilePickerOption option) {
  switch (option) {
    case FilePickerOption::file:
      return MaterialIcon::description;
    case FilePickerOption::folder:
      return MaterialIcon::folder;
    case FilePickerOption::media:
      return MaterialIcon::permMedia;
    case FilePickerOption::text:
      return MaterialIcon::subject;
    case FilePickerOption::app:
      return MaterialIcon::apps;
    case FilePickerOption::clipboard:
      return MaterialIcon::contentPaste;
  }
  // A value outside the enumeration gets the same icon as the file option.
  return MaterialIcon::description;
}

// The lists agree with what the pickers accept: media is offered only on the two phone platforms,
// since pickMedia() refuses desktops, and apps only on Android. Folder and clipboard are in none
// of them, though pickFile() handles both.
std::vector<FilePickerOption> filePickerOptionsForPlatform(const PlatformEnvironment& platform) {
  switch (platform.platform) {
    case TargetPlatform::Android:
      return {FilePickerOption::file, FilePickerOption::media, FilePickerOption::text,
              FilePickerOption::app};
    case TargetPlatform::IOS:
      return {FilePickerOption::media, FilePickerOption::text, FilePickerOption::file};
    default:
      return {FilePickerOption::file, FilePickerOption::text};
  }
}

// For the file option this gives "PickAction(option: file)".
QString PickFileAction::toString() const {
  return QStringLiteral("PickAction(option: %1)").arg(filePickerName(option));
}

// The dependencies are taken by value and so live in this coroutine's frame, while the individual
// pickers hold only a reference to them. The chosen picker must therefore be awaited here before
// this function ends; returning early would leave it with a dangling reference.
QCoro::Task<> pickFile(PickerDependencies dependencies, PickFileAction action) {
  const QPointer<QWidget> origin = action.origin;
  // QCoro tasks start at once, so the picker already runs up to its first suspension inside the
  // switch, and the co_await below waits for the rest.
  QCoro::Task<> picking;
  switch (action.option) {
    case FilePickerOption::file:
      picking = pickFiles(dependencies, origin);
      break;
    case FilePickerOption::folder:
      picking = pickFolder(dependencies, origin);
      break;
    case FilePickerOption::text:
      picking = pickText(dependencies);
      break;
    case FilePickerOption::clipboard:
      picking = pickClipboard(dependencies, origin);
      break;
    case FilePickerOption::app:
      picking = pickApp(dependencies);
      break;
    case FilePickerOption::media:
      picking = pickMedia(dependencies, origin);
      break;
  }
  co_await std::move(picking);
}

namespace {

// Steps of the cleanup that touch only files, run on its own thread: the plain files of the
// temporary folder on phones (a failed deletion is logged and the rest go on), and on iOS the
// app group's container, which this system never has. Answers the failure of a step.
std::optional<QString> clearCacheFolders(PlatformEnvironment platform, QString temporaryFolder) {
  const Logger logger(logger_names::clearCacheAction);
  const bool phone =
      platform.platform == TargetPlatform::Android || platform.platform == TargetPlatform::IOS;
  // On any other platform nothing is listed or deleted.
  if (!phone) return std::nullopt;
  // The listing is not recursive and leaves out directories, so subfolders and their contents
  // stay.
  const QFileInfoList entries =
      QDir(temporaryFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    // The filters also let through symbolic links and, on Unix, special files such as sockets and
    // pipes; only regular files are deleted.
    if (entry.isSymLink() || !entry.isFile()) continue;
    QFile file(entry.filePath());
    if (!file.remove())
      logger.warning(QStringLiteral("Failed to delete file: ") + entry.filePath() +
                     QStringLiteral(": ") + file.errorString());
  }
  if (platform.platform == TargetPlatform::IOS)
    logger.warning(QStringLiteral("Failed to get app group directory"));
  return std::nullopt;
}

}  // namespace

// Runs every cleanup step even if an earlier one fails, keeps the first failure and logs it once
// at the end. Nothing is thrown for a failed step, so a caller learns of it only from the log.
QCoro::Task<> ClearCacheAction::reduce(const plugins::DesktopPlugins& plugins) const {
  const Logger logger(logger_names::clearCacheAction);
  std::optional<QString> failure;
  // Catches a step's exception so that the next one still runs. If both plug-ins are missing, the
  // warning says "There are no file dialogs" and the second message is dropped.
  const auto step = [&failure](const std::function<void()>& call) {
    try {
      call();
    } catch (const std::exception& error) {
      if (!failure) failure = QString::fromUtf8(error.what());
    }
  };
  // The plug-ins belong to the main thread; they do their own work in their own way.
  const QPointer<plugins::FileDialogsPlugin> dialogs = plugins.fileDialogs;
  const QPointer<plugins::GalleryPlugin> gallery = plugins.gallery;
  step([&dialogs] {
    if (!dialogs) throw std::runtime_error("There are no file dialogs");
    dialogs->clearTemporaryFiles();
  });
  step([&gallery] {
    if (!gallery) throw std::runtime_error("There is no media library");
    gallery->clearFileCache();
  });
  AnswerChannel<std::optional<QString>> folders;
  // The lambda gets its own copies of the platform and folder, so the worker never reads this
  // action's members. An empty folder setting is replaced by the cache directory here, on the
  // calling thread, before the worker exists.
  QThread* worker = QThread::create(
      [folders, platform = platform,
       temporary = temporaryFolder.isEmpty() ? getCacheDirectory() : temporaryFolder]() mutable {
        std::optional<QString> result = clearCacheFolders(platform, temporary);
        // Posts the answer to the application object's thread, so the channel is resolved there
        // and not on the worker.
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  [folders, result]() mutable { folders.resolve(result); });
      });
  worker->setObjectName(QStringLiteral("ClearCache"));
  // Connected before start(), so even a very short run cannot finish unnoticed and leave the
  // thread object behind.
  QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
  const std::optional<std::optional<QString>> folderFailure = co_await folders.wait();
  // The outer optional tells whether an answer came at all, the inner one whether it was a
  // failure. A plug-in failure noted earlier takes precedence.
  if (folderFailure && *folderFailure && !failure) failure = **folderFailure;
  if (failure) logger.warning(QStringLiteral("Failed to clear cache: ") + *failure);
}

// Starts the cleanup without waiting for it. The lambda takes the plug-ins as a parameter and
// captures nothing, because captures would live in the temporary closure, which is destroyed at
// the end of the statement while the coroutine may still be suspended.
void dispatchClearCache(const plugins::DesktopPlugins& plugins) {
  // Runs on the event loop and frees itself at its end.
  [](const plugins::DesktopPlugins& target) -> QCoro::Task<> {
    // Kept as a local of the coroutine, so the action outlives the reduce() call that works on it.
    ClearCacheAction action;
    co_await action.reduce(target);
  }(plugins);
}

}  // namespace bryndle
