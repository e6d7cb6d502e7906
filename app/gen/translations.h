#pragma once

#include <QString>

#include <memory>

#include "gen/text_group.h"

// The application's text table. Every text that a screen, a dialog, the tray or the browser
// page shows comes from here: screens read the root table of the current locale
// (LocaleSettings::translations()) and call one method per text, so that a missing key is a
// compile error and an override or another locale needs no change in any screen.
//
// Links (a text defined as another key's text) call their source through the root, so that they
// follow it under overrides too.

namespace bryndle {

class TranslationsGeneralEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString accept() const { return text(u"general.accept", u"Accept"); }
  QString advanced() const { return text(u"general.advanced", u"Advanced"); }
  QString cancel() const { return text(u"general.cancel", u"Cancel"); }
  QString close() const { return text(u"general.close", u"Close"); }
  QString confirm() const { return text(u"general.confirm", u"Confirm"); }
  QString continueLabel() const { return text(u"general.continue", u"Continue"); }
  QString copiedToClipboard() const {
    return text(u"general.copiedToClipboard", u"Copied to Clipboard");
  }
  QString copy() const { return text(u"general.copy", u"Copy"); }
  QString decline() const { return text(u"general.decline", u"Decline"); }
  QString deleteLabel() const { return text(u"general.delete", u"Delete"); }
  QString done() const { return text(u"general.done", u"Done"); }
  QString edit() const { return text(u"general.edit", u"Edit"); }
  QString error() const { return text(u"general.error", u"Error"); }
  QString example() const { return text(u"general.example", u"Example"); }
  QString files() const { return text(u"general.files", u"Files"); }
  QString finished() const { return text(u"general.finished", u"Finished"); }
  QString hide() const { return text(u"general.hide", u"Hide"); }
  QString noItemsInClipboard() const {
    return text(u"general.noItemsInClipboard", u"No items in Clipboard.");
  }
  QString off() const { return text(u"general.off", u"Off"); }
  QString offline() const { return text(u"general.offline", u"Offline"); }
  QString on() const { return text(u"general.on", u"On"); }
  QString open() const { return text(u"general.open", u"Open"); }
  QString renamed() const { return text(u"general.renamed", u"Renamed"); }
  QString skipped() const { return text(u"general.skipped", u"Skipped"); }
  QString unchanged() const { return text(u"general.unchanged", u"Unchanged"); }
};

// The product's names: the window and tray title, and the name in the home screen's header.
class TranslationsAppEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const { return text(u"app.title", u"Skiffra"); }
  QString productName() const { return text(u"app.productName", u"Bryndle"); }
};

class TranslationsHomeEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString sendFiles() const { return text(u"home.sendFiles", u"Send Files"); }
  QString sendFilesDescription() const {
    return text(u"home.sendFilesDescription",
                u"Share images, videos, music, documents and other files across platforms");
  }
  QString receiveFiles() const { return text(u"home.receiveFiles", u"Receive Files"); }
  QString receiveFilesDescription() const {
    return text(u"home.receiveFilesDescription",
                u"Accept images, videos, music, documents and other files from other devices");
  }
  QString settings() const { return text(u"home.settings", u"Settings"); }
};

class TranslationsSendTabSelectionEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const { return text(u"sendTab.selection.title", u"Selection"); }
  QString files(qint64 n) const {
    return text(u"sendTab.selection.files", u"Files: {n}", {{u"n", QString::number(n)}});
  }
  QString size(const QString& s) const {
    return text(u"sendTab.selection.size", u"Size: {s}", {{u"s", s}});
  }
};

class TranslationsSendTabPickerEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString file() const { return text(u"sendTab.picker.file", u"File"); }
  QString folder() const { return text(u"sendTab.picker.folder", u"Folder"); }
  QString media() const { return text(u"sendTab.picker.media", u"Media"); }
  QString text_() const { return text(u"sendTab.picker.text", u"Text"); }
  QString app() const { return text(u"sendTab.picker.app", u"App"); }
  QString clipboard() const { return text(u"sendTab.picker.clipboard", u"Paste"); }
};

// The second line of a selected item's row, by the kind of file its extension names.
class TranslationsSendTabFileKindEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString pdf() const { return text(u"sendTab.fileKind.pdf", u"PDF Document"); }
  QString word() const { return text(u"sendTab.fileKind.word", u"Word Document"); }
  QString excel() const { return text(u"sendTab.fileKind.excel", u"Excel Spreadsheet"); }
  QString powerPoint() const {
    return text(u"sendTab.fileKind.powerPoint", u"PowerPoint Presentation");
  }
  QString archive() const { return text(u"sendTab.fileKind.archive", u"Archive File"); }
  QString video() const { return text(u"sendTab.fileKind.video", u"Video File"); }
  QString audio() const { return text(u"sendTab.fileKind.audio", u"Audio File"); }
  QString image() const { return text(u"sendTab.fileKind.image", u"Image File"); }
  QString text_() const { return text(u"sendTab.fileKind.text", u"Text content preview..."); }
  QString other() const { return text(u"sendTab.fileKind.other", u"File"); }
};

class TranslationsSendTabEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  TranslationsSendTabSelectionEn selection() const {
    return TranslationsSendTabSelectionEn(sharedMeta());
  }
  TranslationsSendTabPickerEn picker() const { return TranslationsSendTabPickerEn(sharedMeta()); }
  TranslationsSendTabFileKindEn fileKind() const {
    return TranslationsSendTabFileKindEn(sharedMeta());
  }
  QString placeItems() const { return text(u"sendTab.placeItems", u"Place items to share."); }
  QString stepSelectFiles() const {
    return text(u"sendTab.stepSelectFiles", u"Step 1 : Select Files");
  }
  QString noFilesSelected() const { return text(u"sendTab.noFilesSelected", u"No Files Selected"); }
  QString stepSelectRecipients() const {
    return text(u"sendTab.stepSelectRecipients", u"Step 2 : Select Recipients");
  }
  QString scan() const { return text(u"sendTab.scan", u"Search devices"); }
  QString send() const { return text(u"sendTab.send", u"Send"); }
};

class TranslationsReceiveTabEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString deviceInformation() const {
    return text(u"receiveTab.deviceInformation", u"Device Information");
  }
  QString howToConnect() const {
    return text(u"receiveTab.howToConnect", u"How to Connect Devices:");
  }
  QString optionSameNetwork() const {
    return text(u"receiveTab.optionSameNetwork",
                u"Option 1: Connect all devices to the same WiFi network");
  }
  QString optionHotspot() const {
    return text(u"receiveTab.optionHotspot",
                u"Option 2: Create a hotspot on one device and connect other devices to it");
  }
  QString importantSubnet() const {
    return text(u"receiveTab.importantSubnet",
                u"Important: All devices must have the same first three IP address segments "
                u"(e.g., 192.168.1.x) for automatic discovery to work");
  }
  QString deviceName() const { return text(u"receiveTab.deviceName", u"Device Name:"); }
  QString ip() const { return text(u"receiveTab.ip", u"IP:"); }
  QString port() const { return text(u"receiveTab.port", u"Port:"); }
  QString receiveHistory() const { return text(u"receiveTab.receiveHistory", u"Receive History"); }
  QString noHistory() const { return text(u"receiveTab.noHistory", u"No receive history"); }
  QString fileOptions() const { return text(u"receiveTab.fileOptions", u"File Options"); }
  QString fileName(const QString& x) const {
    return text(u"receiveTab.fileName", u"File Name: {x}", {{u"x", x}});
  }
  QString size(const QString& s) const {
    return text(u"receiveTab.size", u"Size: {s}", {{u"s", s}});
  }
  QString received(const QString& t) const {
    return text(u"receiveTab.received", u"Received: {t}", {{u"t", t}});
  }
  QString openFile() const { return text(u"receiveTab.openFile", u"Open File"); }
  QString fileNotFound() const {
    return text(u"receiveTab.fileNotFound", u"File not found or has been moved");
  }
};

class TranslationsSettingsTabGeneralLanguageOptionsEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString system() const { return text(u"settingsTab.general.languageOptions.system", u"System"); }
};

class TranslationsSettingsTabGeneralEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  TranslationsSettingsTabGeneralLanguageOptionsEn languageOptions() const {
    return TranslationsSettingsTabGeneralLanguageOptionsEn(sharedMeta());
  }
};

class TranslationsSettingsTabReceiveEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString destination() const {
    return text(u"settingsTab.receive.destination", u"Save to folder");
  }
  QString destinationLabel() const {
    return text(u"settingsTab.receive.destinationLabel", u"Save to folder:");
  }
  QString saveToGallery() const {
    return text(u"settingsTab.receive.saveToGallery", u"Save media to gallery");
  }
};

// The settings screen's cards, rows and dialogs.
class TranslationsSettingsTabNetworkEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString server() const { return text(u"settingsTab.network.server", u"Server"); }
  QString online() const { return text(u"settingsTab.network.online", u"Online"); }
  QString offline() const;
  QString deviceAlias() const { return text(u"settingsTab.network.deviceAlias", u"Device Alias"); }
  QString port() const { return text(u"settingsTab.network.port", u"Port"); }
  QString https() const { return text(u"settingsTab.network.https", u"HTTPS Encryption"); }
  QString enabled() const { return text(u"settingsTab.network.enabled", u"Enabled"); }
  QString disabled() const { return text(u"settingsTab.network.disabled", u"Disabled"); }
  QString serverControl() const {
    return text(u"settingsTab.network.serverControl", u"Server Control");
  }
  QString status(const QString& s) const {
    return text(u"settingsTab.network.status", u"Status: {s}", {{u"s", s}});
  }
  QString start() const { return text(u"settingsTab.network.start", u"Start"); }
  QString restart() const { return text(u"settingsTab.network.restart", u"Restart"); }
  QString stop() const { return text(u"settingsTab.network.stop", u"Stop"); }
  QString setAlias() const { return text(u"settingsTab.network.setAlias", u"Set Device Alias"); }
  QString generateRandom() const {
    return text(u"settingsTab.network.generateRandom", u"Generate Random");
  }
  QString useSystemName() const {
    return text(u"settingsTab.network.useSystemName", u"Use System Name");
  }
  QString setPort() const { return text(u"settingsTab.network.setPort", u"Set Port"); }
  QString portWarning() const {
    return text(u"settingsTab.network.portWarning",
                u"Multiple devices need to use the same port number to work properly");
  }
};

class TranslationsSettingsTabAboutEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString version(const QString& v) const {
    return text(u"settingsTab.about.version", u"Version {v}", {{u"v", v}});
  }
  QString privacyPolicy() const {
    return text(u"settingsTab.about.privacyPolicy", u"Privacy Policy");
  }
  QString termsOfService() const {
    return text(u"settingsTab.about.termsOfService", u"Terms of Service");
  }
};

class TranslationsSettingsTabEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  TranslationsSettingsTabGeneralEn general() const {
    return TranslationsSettingsTabGeneralEn(sharedMeta());
  }
  TranslationsSettingsTabReceiveEn receive() const {
    return TranslationsSettingsTabReceiveEn(sharedMeta());
  }
  TranslationsSettingsTabNetworkEn network() const {
    return TranslationsSettingsTabNetworkEn(sharedMeta());
  }
  TranslationsSettingsTabAboutEn about() const {
    return TranslationsSettingsTabAboutEn(sharedMeta());
  }
};

class TranslationsReceiveHistoryPageEntryActionsEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString showInFolder() const {
    return text(u"receiveHistoryPage.entryActions.showInFolder", u"Show in folder");
  }
};

class TranslationsReceiveHistoryPageEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  TranslationsReceiveHistoryPageEntryActionsEn entryActions() const {
    return TranslationsReceiveHistoryPageEntryActionsEn(sharedMeta());
  }
};

class TranslationsApkPickerPageEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const { return text(u"apkPickerPage.title", u"Apps (APK)"); }
  QString excludeSystemApps() const {
    return text(u"apkPickerPage.excludeSystemApps", u"Exclude system apps");
  }
  QString excludeAppsWithoutLaunchIntent() const {
    return text(u"apkPickerPage.excludeAppsWithoutLaunchIntent", u"Exclude non-launchable apps");
  }
  QString apps(qint64 n) const {
    return text(u"apkPickerPage.apps", u"{n} Apps", {{u"n", QString::number(n)}});
  }
  QString selectMultipleApps() const {
    return text(u"apkPickerPage.selectMultipleApps", u"Select Multiple Apps");
  }
  QString addApps(qint64 n) const {
    return plural(u"apkPickerPage.addApps", n,
                  oneOtherForms(QStringLiteral("Add {n} App"), QStringLiteral("Add {n} Apps")));
  }
};

class TranslationsSelectedFilesPageEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString deleteAll() const { return text(u"selectedFilesPage.deleteAll", u"Delete all"); }
};

class TranslationsReceivePageEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString subTitle(qint64 n) const {
    return plural(u"receivePage.subTitle", n,
                  oneOtherForms(QStringLiteral("wants to send you a file"),
                                QStringLiteral("wants to send you {n} files")));
  }
  QString subTitleLink() const { return text(u"receivePage.subTitleLink", u"sent you a link:"); }
  QString subTitleMessage() const {
    return text(u"receivePage.subTitleMessage", u"sent you a message:");
  }
  QString canceled() const {
    return text(u"receivePage.canceled", u"The sender has canceled the request.");
  }
};

class TranslationsReceiveOptionsPageEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const { return text(u"receiveOptionsPage.title", u"Options"); }
  QString destination() const;
  QString appDirectory() const {
    return text(u"receiveOptionsPage.appDirectory", u"(Bryndle folder)");
  }
  QString saveToGallery() const;
  QString saveToGalleryOff() const {
    return text(u"receiveOptionsPage.saveToGalleryOff",
                u"Turned off automatically because there are folders.");
  }
  QString undoChanges() const { return text(u"receiveOptionsPage.undoChanges", u"Undo changes"); }
};

class TranslationsSendPageEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString waiting() const { return text(u"sendPage.waiting", u"Waiting for response\u2026"); }
  QString rejected() const {
    return text(u"sendPage.rejected", u"The recipient has rejected the request.");
  }
  QString tooManyAttempts() const;
  QString busy() const {
    return text(u"sendPage.busy", u"The recipient is busy with another request.");
  }
};

class TranslationsProgressPageTotalTitleEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString sending(const QString& t) const {
    return text(u"progressPage.total.title.sending", u"Total progress ({t})", {{u"t", t}});
  }
  QString finishedError() const {
    return text(u"progressPage.total.title.finishedError", u"Finished with error");
  }
  QString canceledSender() const {
    return text(u"progressPage.total.title.canceledSender", u"Canceled by sender");
  }
  QString canceledReceiver() const {
    return text(u"progressPage.total.title.canceledReceiver", u"Canceled by receiver");
  }
};

class TranslationsProgressPageTotalEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  TranslationsProgressPageTotalTitleEn title() const {
    return TranslationsProgressPageTotalTitleEn(sharedMeta());
  }
  QString count(qint64 a, qint64 b) const {
    return text(u"progressPage.total.count", u"Files: {a} / {b}",
                {{u"a", QString::number(a)}, {u"b", QString::number(b)}});
  }
  QString size(const QString& a, const QString& b) const {
    return text(u"progressPage.total.size", u"Size: {a} / {b}", {{u"a", a}, {u"b", b}});
  }
  QString speed(const QString& s) const {
    return text(u"progressPage.total.speed", u"Speed: {s}/s", {{u"s", s}});
  }
};

class TranslationsProgressPageEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  TranslationsProgressPageTotalEn total() const {
    return TranslationsProgressPageTotalEn(sharedMeta());
  }
  QString titleSending() const { return text(u"progressPage.titleSending", u"Sending files"); }
  QString titleReceiving() const {
    return text(u"progressPage.titleReceiving", u"Receiving files");
  }
  QString savedToGallery() const {
    return text(u"progressPage.savedToGallery", u"Saved in Photos");
  }
  QString queue() const { return text(u"progressPage.queue", u"Queue"); }
  QString saveToFolder() const { return text(u"progressPage.saveToFolder", u"Save to folder: "); }
  // A file that was waiting or under way when its session was cancelled.
  QString canceled() const { return text(u"progressPage.canceled", u"Canceled"); }
};

class TranslationsDialogsCancelSessionEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const { return text(u"dialogs.cancelSession.title", u"Cancel files transfer"); }
  QString content() const {
    return text(u"dialogs.cancelSession.content",
                u"Do you really want to cancel the files transfer?");
  }
};

class TranslationsDialogsCannotOpenFileEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const { return text(u"dialogs.cannotOpenFile.title", u"Cannot open file"); }
  QString content(const QString& p) const {
    return text(u"dialogs.cannotOpenFile.content",
                u"Could not open \"{p}\". Has this file been moved, renamed or deleted?",
                {{u"p", p}});
  }
  // For a file that is still there, which no program would open.
  QString noProgram(const QString& p) const {
    return text(u"dialogs.cannotOpenFile.noProgram", u"No program on this device can open \"{p}\".",
                {{u"p", p}});
  }
};

class TranslationsDialogsEncryptionDisabledNoticeEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const {
    return text(u"dialogs.encryptionDisabledNotice.title", u"Encryption disabled");
  }
  QString content() const {
    return text(u"dialogs.encryptionDisabledNotice.content",
                u"Communication now takes place via the unencrypted HTTP protocol. To use HTTPS "
                u"protocol, enable encryption again.");
  }
};

class TranslationsDialogsErrorDialogEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const;
};

class TranslationsDialogsFavoriteDeleteDialogEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const {
    return text(u"dialogs.favoriteDeleteDialog.title", u"Delete from favorites");
  }
  QString content(const QString& p) const {
    return text(u"dialogs.favoriteDeleteDialog.content",
                u"Do you really want to delete from favorites \"{p}\"?", {{u"p", p}});
  }
};

class TranslationsDialogsFavoriteEditDialogEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString titleAdd() const {
    return text(u"dialogs.favoriteEditDialog.titleAdd", u"Add to favorites");
  }
  QString titleEdit() const { return text(u"dialogs.favoriteEditDialog.titleEdit", u"Settings"); }
  QString name() const { return text(u"dialogs.favoriteEditDialog.name", u"Device name"); }
  QString auto_() const { return text(u"dialogs.favoriteEditDialog.auto", u"(auto)"); }
  QString ip() const { return text(u"dialogs.favoriteEditDialog.ip", u"IP Address"); }
  QString port() const { return text(u"dialogs.favoriteEditDialog.port", u"Port"); }
};

class TranslationsDialogsFileNameInputEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const { return text(u"dialogs.fileNameInput.title", u"Enter file name"); }
  QString original(const QString& x) const {
    return text(u"dialogs.fileNameInput.original", u"Original: {x}", {{u"x", x}});
  }
};

class TranslationsDialogsMessageInputEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const { return text(u"dialogs.messageInput.title", u"Type message"); }
};

class TranslationsDialogsNoFilesEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const { return text(u"dialogs.noFiles.title", u"No files selected"); }
  QString content() const {
    return text(u"dialogs.noFiles.content", u"Please select at least one file.");
  }
};

class TranslationsDialogsNoPermissionEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const { return text(u"dialogs.noPermission.title", u"No permission"); }
  QString content() const {
    return text(u"dialogs.noPermission.content",
                u"You have not granted the necessary permissions. Please grant them in the "
                u"settings.");
  }
};

class TranslationsDialogsOpenFileEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const { return text(u"dialogs.openFile.title", u"Open file"); }
  QString content() const {
    return text(u"dialogs.openFile.content", u"Do you want to open the received file?");
  }
  QString showInFolder() const { return text(u"dialogs.openFile.showInFolder", u"Show in folder"); }
};

class TranslationsDialogsPinEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const { return text(u"dialogs.pin.title", u"Enter PIN"); }
  QString invalidPin() const { return text(u"dialogs.pin.invalidPin", u"Invalid PIN"); }
};

class TranslationsDialogsQuickActionsEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const { return text(u"dialogs.quickActions.title", u"Quick Actions"); }
  QString counter() const { return text(u"dialogs.quickActions.counter", u"Counter"); }
  QString random() const { return text(u"dialogs.quickActions.random", u"Random"); }
  QString prefix() const { return text(u"dialogs.quickActions.prefix", u"Prefix"); }
  QString padZero() const { return text(u"dialogs.quickActions.padZero", u"Pad with zeros"); }
  QString sortBeforeCount() const {
    return text(u"dialogs.quickActions.sortBeforeCount", u"Sort alphabetically beforehand (A-Z)");
  }
};

class TranslationsDialogsEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  TranslationsDialogsCancelSessionEn cancelSession() const {
    return TranslationsDialogsCancelSessionEn(sharedMeta());
  }
  TranslationsDialogsCannotOpenFileEn cannotOpenFile() const {
    return TranslationsDialogsCannotOpenFileEn(sharedMeta());
  }
  TranslationsDialogsEncryptionDisabledNoticeEn encryptionDisabledNotice() const {
    return TranslationsDialogsEncryptionDisabledNoticeEn(sharedMeta());
  }
  TranslationsDialogsErrorDialogEn errorDialog() const {
    return TranslationsDialogsErrorDialogEn(sharedMeta());
  }
  TranslationsDialogsFavoriteDeleteDialogEn favoriteDeleteDialog() const {
    return TranslationsDialogsFavoriteDeleteDialogEn(sharedMeta());
  }
  TranslationsDialogsFavoriteEditDialogEn favoriteEditDialog() const {
    return TranslationsDialogsFavoriteEditDialogEn(sharedMeta());
  }
  TranslationsDialogsFileNameInputEn fileNameInput() const {
    return TranslationsDialogsFileNameInputEn(sharedMeta());
  }
  TranslationsDialogsMessageInputEn messageInput() const {
    return TranslationsDialogsMessageInputEn(sharedMeta());
  }
  TranslationsDialogsNoFilesEn noFiles() const {
    return TranslationsDialogsNoFilesEn(sharedMeta());
  }
  TranslationsDialogsNoPermissionEn noPermission() const {
    return TranslationsDialogsNoPermissionEn(sharedMeta());
  }
  TranslationsDialogsOpenFileEn openFile() const {
    return TranslationsDialogsOpenFileEn(sharedMeta());
  }
  TranslationsDialogsPinEn pin() const { return TranslationsDialogsPinEn(sharedMeta()); }
  TranslationsDialogsQuickActionsEn quickActions() const {
    return TranslationsDialogsQuickActionsEn(sharedMeta());
  }
};

class TranslationsSanitizationEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString empty() const { return text(u"sanitization.empty", u"Filename cannot be empty"); }
  QString invalid() const {
    return text(u"sanitization.invalid", u"Filename contains invalid characters");
  }
};

class TranslationsTrayEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString open() const;
  QString close() const { return text(u"tray.close", u"Exit"); }
};

// The browser page's texts; the share-via-link route serves them under these key names.
class TranslationsWebEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString waiting() const;
  QString enterPin() const { return text(u"web.enterPin", u"Enter PIN"); }
  QString invalidPin() const { return text(u"web.invalidPin", u"Invalid PIN"); }
  QString tooManyAttempts() const { return text(u"web.tooManyAttempts", u"Too many attempts"); }
  QString rejected() const { return text(u"web.rejected", u"Rejected"); }
  QString files() const { return text(u"web.files", u"Files"); }
  QString fileName() const { return text(u"web.fileName", u"File name"); }
  QString size() const { return text(u"web.size", u"Size"); }
};

// The texts of the media-library picker.
class TranslationsAssetPickerEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString languageCode() const { return text(u"assetPicker.languageCode", u"en"); }
  QString confirm() const { return text(u"assetPicker.confirm", u"Confirm"); }
  QString emptyList() const { return text(u"assetPicker.emptyList", u"Empty list"); }
  QString loadFailed() const { return text(u"assetPicker.loadFailed", u"Load failed"); }
  QString preview() const { return text(u"assetPicker.preview", u"Preview"); }
  QString select() const { return text(u"assetPicker.select", u"Select"); }
  QString gifIndicator() const { return text(u"assetPicker.gifIndicator", u"GIF"); }
  QString unSupportedAssetType() const {
    return text(u"assetPicker.unSupportedAssetType", u"Unsupported file type.");
  }
  QString unableToAccessAll() const {
    return text(u"assetPicker.unableToAccessAll", u"Unable to access all files on the device");
  }
  QString viewingLimitedAssetsTip() const {
    return text(u"assetPicker.viewingLimitedAssetsTip",
                u"Only view files and albums accessible to the app.");
  }
  QString changeAccessibleLimitedAssets() const {
    return text(u"assetPicker.changeAccessibleLimitedAssets", u"Click to update accessible files");
  }
  QString accessAllTip() const {
    return text(u"assetPicker.accessAllTip",
                u"App can only access some files on the device. Go to system settings and allow "
                u"the app to access all media on the device.");
  }
  QString goToSystemSettings() const {
    return text(u"assetPicker.goToSystemSettings", u"Go to system settings");
  }
  QString accessLimitedAssets() const {
    return text(u"assetPicker.accessLimitedAssets", u"Continue with limited access");
  }
  QString accessiblePathName() const {
    return text(u"assetPicker.accessiblePathName", u"Accessible files");
  }
  QString sTypeAudioLabel() const { return text(u"assetPicker.sTypeAudioLabel", u"Audio"); }
  QString sTypeImageLabel() const { return text(u"assetPicker.sTypeImageLabel", u"Image"); }
  QString sTypeVideoLabel() const { return text(u"assetPicker.sTypeVideoLabel", u"Video"); }
  QString sTypeOtherLabel() const { return text(u"assetPicker.sTypeOtherLabel", u"Other media"); }
  QString sActionPlayHint() const { return text(u"assetPicker.sActionPlayHint", u"play"); }
  QString sActionPreviewHint() const { return text(u"assetPicker.sActionPreviewHint", u"preview"); }
  QString sActionSelectHint() const { return text(u"assetPicker.sActionSelectHint", u"select"); }
  QString sActionSwitchPathLabel() const {
    return text(u"assetPicker.sActionSwitchPathLabel", u"change path");
  }
  QString sNameDurationLabel() const {
    return text(u"assetPicker.sNameDurationLabel", u"duration");
  }
  QString sUnitAssetCountLabel() const {
    return text(u"assetPicker.sUnitAssetCountLabel", u"count");
  }
};

// The shared controls: device rows, the placeholder while none is listed, the page bar.
class TranslationsWidgetsEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString scanning() const { return text(u"widgets.scanning", u"Scanning for devices..."); }
  QString noDevices() const { return text(u"widgets.noDevices", u"No devices found"); }
  QString sameNetwork() const {
    return text(u"widgets.sameNetwork", u"Make sure devices are on the same network");
  }
  QString webRtc() const { return text(u"widgets.webRtc", u"WebRTC"); }
  QString lanHttp() const { return text(u"widgets.lanHttp", u"LAN \u2022 HTTP"); }
  QString back() const { return text(u"widgets.back", u"Back"); }
};

class TranslationsLanguagePageEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  // Stands for a locale's name while its table is still loading.
  QString loading() const { return text(u"languagePage.loading", u"Loading"); }
};

// The root table of one locale.
class Translations {
 public:
  // `cardinalResolver` chooses this table's plural forms; without it, `localeResolver` (the
  // one registered for the locale) does, and without that the built-in rule.
  static Translations build(AppLocale locale, QHash<QString, QString> overrides = {},
                            PluralResolver cardinalResolver = {},
                            PluralResolver localeResolver = {});
  // The built-in texts alone.
  static Translations buildSync(AppLocale locale) { return build(locale); }

  AppLocale locale() const { return meta_->locale; }
  const TranslationsMeta& meta() const { return *meta_; }
  // The name of this table's language, in that language ("English").
  QString languageName() const;

  TranslationsGeneralEn general() const { return TranslationsGeneralEn(meta_); }
  TranslationsAppEn app() const { return TranslationsAppEn(meta_); }
  TranslationsHomeEn home() const { return TranslationsHomeEn(meta_); }
  TranslationsSendTabEn sendTab() const { return TranslationsSendTabEn(meta_); }
  TranslationsReceiveTabEn receiveTab() const { return TranslationsReceiveTabEn(meta_); }
  TranslationsSettingsTabEn settingsTab() const { return TranslationsSettingsTabEn(meta_); }
  TranslationsReceiveHistoryPageEn receiveHistoryPage() const {
    return TranslationsReceiveHistoryPageEn(meta_);
  }
  TranslationsApkPickerPageEn apkPickerPage() const { return TranslationsApkPickerPageEn(meta_); }
  TranslationsSelectedFilesPageEn selectedFilesPage() const {
    return TranslationsSelectedFilesPageEn(meta_);
  }
  TranslationsReceivePageEn receivePage() const { return TranslationsReceivePageEn(meta_); }
  TranslationsReceiveOptionsPageEn receiveOptionsPage() const {
    return TranslationsReceiveOptionsPageEn(meta_);
  }
  TranslationsSendPageEn sendPage() const { return TranslationsSendPageEn(meta_); }
  TranslationsProgressPageEn progressPage() const { return TranslationsProgressPageEn(meta_); }
  TranslationsDialogsEn dialogs() const { return TranslationsDialogsEn(meta_); }
  TranslationsSanitizationEn sanitization() const { return TranslationsSanitizationEn(meta_); }
  TranslationsTrayEn tray() const { return TranslationsTrayEn(meta_); }
  TranslationsWebEn web() const { return TranslationsWebEn(meta_); }
  TranslationsAssetPickerEn assetPicker() const { return TranslationsAssetPickerEn(meta_); }
  TranslationsWidgetsEn widgets() const { return TranslationsWidgetsEn(meta_); }
  TranslationsLanguagePageEn languagePage() const { return TranslationsLanguagePageEn(meta_); }

 private:
  friend class TextGroup;
  explicit Translations(std::shared_ptr<const TranslationsMeta> meta) : meta_(std::move(meta)) {}

  std::shared_ptr<const TranslationsMeta> meta_;
};

}  // namespace bryndle
