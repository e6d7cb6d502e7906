/*
 * Supplies the wording of the tabs by passing a fixed key, the English text and named values to
 * the inherited text(). A caller walks down from a tab's group to a nested one, as in
 * general().languageOptions().system(), and each step passes sharedMeta() on to a new object.
 * Values arrive as numbers or as finished strings, and the finished ones are inserted as they are,
 * so their units, dates and language are the caller's concern. Equal English wordings under
 * different keys are separate texts, which lets a translation tell them apart.
 */
#pragma once

#include <QString>

#include "gen/text_group.h"

// The texts of the home screen and its send, receive and settings tabs; the root table in
// gen/translations.h gathers them with the others.

namespace bryndle {

class TranslationsHomeEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  // The short title and the longer description below it have separate keys, so either can be
  // reworded alone.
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
  // The count follows a colon, so one pattern fits every number and no plural forms are needed: 1
  // gives "Files: 1", 12 gives "Files: 12".
  QString files(qint64 n) const {
    return text(u"sendTab.selection.files", u"Files: {n}", {{u"n", QString::number(n)}});
  }
  // s is a finished size with its unit: "3 MB" gives "Size: 3 MB".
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
  // The underscore keeps this method from hiding the inherited text(), which the other methods of
  // the class call with a key and a wording. The key has no underscore.
  QString text_() const { return text(u"sendTab.picker.text", u"Text"); }
  QString app() const { return text(u"sendTab.picker.app", u"App"); }
  // The key names the source and the English wording names the action. The wording can change
  // freely, while a changed key would no longer match translations filed under the old one.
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
  // Named with an underscore for the same reason as in the picker group: a plain text() here would
  // hide the helper used by every method of this class. The wording ends in three full stops, not
  // the ellipsis character.
  QString text_() const { return text(u"sendTab.fileKind.text", u"Text content preview..."); }
  // Reads "File" in English just as the picker's file() does, but under its own key, since a kind
  // of file and a button may need different words in another language.
  QString other() const { return text(u"sendTab.fileKind.other", u"File"); }
};

class TranslationsSendTabEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  // The three nested groups are made on each call from the meta held by this one; nothing is
  // cached, so the caller gets its own object.
  TranslationsSendTabSelectionEn selection() const {
    return TranslationsSendTabSelectionEn(sharedMeta());
  }
  TranslationsSendTabPickerEn picker() const { return TranslationsSendTabPickerEn(sharedMeta()); }
  TranslationsSendTabFileKindEn fileKind() const {
    return TranslationsSendTabFileKindEn(sharedMeta());
  }
  QString placeItems() const { return text(u"sendTab.placeItems", u"Place items to share."); }
  // The step number is part of the wording, here and in stepSelectRecipients(). Reordering the
  // steps means editing both texts in every language.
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
  // "Option 1" and the "Option 2" of the next text are fixed words, so the two have to be shown in
  // this order.
  QString optionSameNetwork() const {
    return text(u"receiveTab.optionSameNetwork",
                u"Option 1: Connect all devices to the same WiFi network");
  }
  QString optionHotspot() const {
    return text(u"receiveTab.optionHotspot",
                u"Option 2: Create a hotspot on one device and connect other devices to it");
  }
  // The two adjacent literals join into one string. The space that ends the first is needed, or
  // "segments" would run into the bracket.
  QString importantSubnet() const {
    return text(u"receiveTab.importantSubnet",
                u"Important: All devices must have the same first three IP address segments "
                u"(e.g., 192.168.1.x) for automatic discovery to work");
  }
  // The colon belongs to the text, here and in ip() and port(), because languages differ in how
  // they space it. A caller adds only the value.
  QString deviceName() const { return text(u"receiveTab.deviceName", u"Device Name:"); }
  QString ip() const { return text(u"receiveTab.ip", u"IP:"); }
  QString port() const { return text(u"receiveTab.port", u"Port:"); }
  QString receiveHistory() const { return text(u"receiveTab.receiveHistory", u"Receive History"); }
  QString noHistory() const { return text(u"receiveTab.noHistory", u"No receive history"); }
  QString fileOptions() const { return text(u"receiveTab.fileOptions", u"File Options"); }
  QString fileName(const QString& x) const {
    return text(u"receiveTab.fileName", u"File Name: {x}", {{u"x", x}});
  }
  // Same English pattern as the size in the send tab's selection, but a separate key, so the two
  // can be translated differently.
  QString size(const QString& s) const {
    return text(u"receiveTab.size", u"Size: {s}", {{u"s", s}});
  }
  // t is a finished date and time, so the caller chooses its format and zone: "1/2/2025 3:04 PM"
  // gives "Received: 1/2/2025 3:04 PM".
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
  // Only this choice has a text in the group; its key lies four levels deep, one for each getter
  // on the way.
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
  // Worded like destinationLabel() but without the colon. Two keys are kept so that no caller has
  // to add or strip punctuation, which would go wrong in languages that space the colon
  // differently.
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
  // s is inserted untranslated, so it should already be in the user's language: the text of
  // online() gives "Status: Online".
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
  // Plain advice with no placeholder: the text names no port, so it stays valid whatever number is
  // entered.
  QString portWarning() const {
    return text(u"settingsTab.network.portWarning",
                u"Multiple devices need to use the same port number to work properly");
  }
};

class TranslationsSettingsTabAboutEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  // v is only the number, since the pattern supplies the word: "1.2.3" gives "Version 1.2.3".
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
  // Each getter matches the second part of a settingsTab key, so a new card needs a class, a
  // getter here and keys with that same part.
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

}  // namespace bryndle
