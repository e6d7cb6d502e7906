/*
 * Holds the built-in English texts of the dialogs, one group for each, under keys such as
 * "dialogs.pin.title". TranslationsDialogsEn is the way in: the root table creates it, and its
 * methods hand the shared meta on to the dialog groups, which look their keys up in its overrides.
 * A text with a parameter names it in braces in the literal and passes the value beside it, and
 * the two names must match. A name that does not match stays in the shown text, braces included.
 */
#pragma once

#include <QString>

#include "gen/text_group.h"

// The texts of the dialogs; the root table in gen/translations.h gathers them with the others.

namespace bryndle {

class TranslationsDialogsCancelSessionEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const { return text(u"dialogs.cancelSession.title", u"Cancel files transfer"); }
  QString content() const {
    return text(u"dialogs.cancelSession.content",
                u"Do you really want to cancel the files transfer?");
  }
};

// Both explanations take the same parameter, so a caller can choose between them without any
// further data.
class TranslationsDialogsCannotOpenFileEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const { return text(u"dialogs.cannotOpenFile.title", u"Cannot open file"); }
  // With "a.txt" the text begins: Could not open "a.txt". A value that itself holds {p} is shown
  // as it is, since inserted text is not scanned again.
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
  // A link to general.error. Its body is in translations.cpp because Translations is only forward
  // declared at this point.
  QString title() const;
};

class TranslationsDialogsFavoriteDeleteDialogEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const {
    return text(u"dialogs.favoriteDeleteDialog.title", u"Delete from favorites");
  }
  // The quotation marks belong to the literal and not to the value, so an override has to bring
  // its own: "Remove {p}?" with "Desk" gives Remove Desk? without quotes.
  QString content(const QString& p) const {
    return text(u"dialogs.favoriteDeleteDialog.content",
                u"Do you really want to delete from favorites \"{p}\"?", {{u"p", p}});
  }
};

// One set of field labels serves both adding and editing; only the title differs between the two.
class TranslationsDialogsFavoriteEditDialogEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString titleAdd() const {
    return text(u"dialogs.favoriteEditDialog.titleAdd", u"Add to favorites");
  }
  // The visible word is "Settings", so look for this text by its key and not by the word "edit".
  QString titleEdit() const { return text(u"dialogs.favoriteEditDialog.titleEdit", u"Settings"); }
  QString name() const { return text(u"dialogs.favoriteEditDialog.name", u"Device name"); }
  // `auto` is a C++ keyword, hence the underscore; the override key ends in plain "auto".
  QString auto_() const { return text(u"dialogs.favoriteEditDialog.auto", u"(auto)"); }
  QString ip() const { return text(u"dialogs.favoriteEditDialog.ip", u"IP Address"); }
  QString port() const { return text(u"dialogs.favoriteEditDialog.port", u"Port"); }
};

class TranslationsDialogsFileNameInputEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  QString title() const { return text(u"dialogs.fileNameInput.title", u"Enter file name"); }
  // With "a.txt" this gives "Original: a.txt". An override may move {x} or leave it out, but a
  // parameter under another name would stay unreplaced.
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
    // The space before the closing quote keeps "the" and "settings" apart once the literals are
    // joined.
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

// web.enterPin and web.invalidPin hold the same words under keys of their own, so a new wording
// has to be given in both places if the dialog and the browser page are to agree.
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

// Has no texts of its own, only accessors. They can reach sharedMeta() because it is protected in
// the base; screens cannot, and so come through here.
class TranslationsDialogsEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  // The new group gets its own share of the meta, so it stays usable after the temporary it was
  // called on is gone: dialogs().cancelSession().title() looks up "dialogs.cancelSession.title".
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
  // A new dialog needs its group class above and an accessor like this one, or its texts cannot be
  // reached from the root table.
  TranslationsDialogsQuickActionsEn quickActions() const {
    return TranslationsDialogsQuickActionsEn(sharedMeta());
  }
};

}  // namespace bryndle
