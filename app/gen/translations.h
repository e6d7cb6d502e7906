/*
 * Pairs dotted keys with built-in English literals and gathers the groups under one root table. A
 * root table is only a shared pointer to its meta; its accessors make a small group object on
 * demand that holds the same pointer, and the group's methods look the key up in the meta's
 * overrides before they fall back to the literal. Texts are thus resolved anew at each call, with
 * no cache to refresh. Groups that link to another group's text declare that method here and have
 * it defined where the root type is complete.
 */
#pragma once

#include <QString>

#include <memory>

#include "gen/text_group.h"
#include "gen/translations_dialogs.h"
#include "gen/translations_pages.h"
#include "gen/translations_tabs.h"

// The application's text table. Every text that a screen, a dialog, the tray or the browser
// page shows comes from here: screens read the root table of the current locale
// (LocaleSettings::translations()) and call one method per text, so that a missing key is a
// compile error and an override or another locale needs no change in any screen.
//
// Links (a text defined as another key's text) call their source through the root, so that they
// follow it under overrides too.

namespace bryndle {

// `error`, `offline` and `open` are also the sources of links (the error dialog's title, the
// network settings and the tray), so an override or a reworded literal here shows there too,
// unless the link has an override of its own.
class TranslationsGeneralEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString accept() const { return text(u"general.accept", u"Accept"); }
  QString advanced() const { return text(u"general.advanced", u"Advanced"); }
  QString cancel() const { return text(u"general.cancel", u"Cancel"); }
  QString close() const { return text(u"general.close", u"Close"); }
  QString confirm() const { return text(u"general.confirm", u"Confirm"); }
  // `continue` is a C++ keyword, hence the longer method name; overrides still use the key
  // "general.continue".
  QString continueLabel() const { return text(u"general.continue", u"Continue"); }
  QString copiedToClipboard() const {
    return text(u"general.copiedToClipboard", u"Copied to Clipboard");
  }
  QString copy() const { return text(u"general.copy", u"Copy"); }
  QString decline() const { return text(u"general.decline", u"Decline"); }
  // `delete` is a keyword as well, and here too the key keeps the plain word.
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
  // With "general.open" overridden as "Show", this and tray().open() both give "Show"; with
  // "tray.open" overridden too, the tray takes that text instead.
  QString open() const { return text(u"general.open", u"Open"); }
  QString renamed() const { return text(u"general.renamed", u"Renamed"); }
  QString skipped() const { return text(u"general.skipped", u"Skipped"); }
  QString unchanged() const { return text(u"general.unchanged", u"Unchanged"); }
};

// The product's names: the window and tray title, and the name in the home screen's header.
class TranslationsAppEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  // The two names have separate keys, so an override of one leaves the other as it is.
  QString title() const { return text(u"app.title", u"Skiffra"); }
  QString productName() const { return text(u"app.productName", u"Bryndle"); }
};

// Both messages are fixed sentences without parameters, so they cannot name the file or the
// character that was refused.
class TranslationsSanitizationEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString empty() const { return text(u"sanitization.empty", u"Filename cannot be empty"); }
  QString invalid() const {
    return text(u"sanitization.invalid", u"Filename contains invalid characters");
  }
};

// `open` follows general.open, while `close` has a text of its own and does not change with
// general.close.
class TranslationsTrayEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  // Has no body here because it calls into the Translations that root() returns by value, and that
  // type is still incomplete at this point.
  QString open() const;
  QString close() const { return text(u"tray.close", u"Exit"); }
};

// The browser page's texts; the share-via-link route serves them under these key names.
class TranslationsWebEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  // Follows sendPage.waiting, so an override of that key changes the browser page as well.
  QString waiting() const;
  QString enterPin() const { return text(u"web.enterPin", u"Enter PIN"); }
  QString invalidPin() const { return text(u"web.invalidPin", u"Invalid PIN"); }
  // The source of sendPage.tooManyAttempts: rewording it changes the send page too, so the text
  // has to fit both places.
  QString tooManyAttempts() const { return text(u"web.tooManyAttempts", u"Too many attempts"); }
  QString rejected() const { return text(u"web.rejected", u"Rejected"); }
  // Not a link: general.files holds the same word, but an override of one key does not reach the
  // other.
  QString files() const { return text(u"web.files", u"Files"); }
  QString fileName() const { return text(u"web.fileName", u"File name"); }
  QString size() const { return text(u"web.size", u"Size"); }
};

// The texts of the media-library picker.
class TranslationsAssetPickerEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  // An ordinary text that happens to be a language code. It comes from the table and not from the
  // meta's locale, so overriding the other texts with another language leaves it at "en" until its
  // own key is overridden.
  QString languageCode() const { return text(u"assetPicker.languageCode", u"en"); }
  QString confirm() const { return text(u"assetPicker.confirm", u"Confirm"); }
  QString emptyList() const { return text(u"assetPicker.emptyList", u"Empty list"); }
  QString loadFailed() const { return text(u"assetPicker.loadFailed", u"Load failed"); }
  QString preview() const { return text(u"assetPicker.preview", u"Preview"); }
  QString select() const { return text(u"assetPicker.select", u"Select"); }
  QString gifIndicator() const { return text(u"assetPicker.gifIndicator", u"GIF"); }
  // Override keys are compared exactly, capitals included, so this one needs the capital S; an
  // override under a misspelt key is never found and the literal stays.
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
    // The literals join into one string, so the space between two words must stay inside the
    // quotes at each break.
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
  // Has a key of its own, apart from preview(), so overriding "assetPicker.preview" leaves this
  // lower-case hint unchanged.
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

  // LocaleSettings::currentLocale() reads this instead of keeping a field of its own, so the
  // current locale and the current table cannot disagree.
  AppLocale locale() const { return meta_->locale; }
  // The reference stays valid only while a table or group with this meta lives.
  // LocaleSettings::setLocale() replaces its table, so keep a copy of Translations, not this
  // reference, across a change.
  const TranslationsMeta& meta() const { return *meta_; }
  // The name of this table's language, in that language ("English").
  QString languageName() const;

  // The group is returned by value with its own share of the meta, so a chain such as
  // root().general().open() works on temporaries. A group kept across a change of locale goes on
  // giving the old table's texts.
  TranslationsGeneralEn general() const { return TranslationsGeneralEn(meta_); }
  TranslationsAppEn app() const { return TranslationsAppEn(meta_); }
  TranslationsHomeEn home() const { return TranslationsHomeEn(meta_); }
  TranslationsSendTabEn sendTab() const { return TranslationsSendTabEn(meta_); }
  TranslationsReceiveTabEn receiveTab() const { return TranslationsReceiveTabEn(meta_); }
  // Groups can nest: receive() on this one returns a further group, just as the parts of a key
  // follow one another.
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
  // TextGroup::root() needs the private constructor to make a root table again from a group's
  // shared meta.
  friend class TextGroup;
  // Private so that outside code gets its tables from build(), which supplies a meta; the methods
  // dereference the pointer without a check.
  explicit Translations(std::shared_ptr<const TranslationsMeta> meta) : meta_(std::move(meta)) {}

  // Const because copies and groups share it: a change of overrides or resolver means building a
  // new table, and holders of the old one keep a consistent set of texts.
  std::shared_ptr<const TranslationsMeta> meta_;
};

}  // namespace bryndle
