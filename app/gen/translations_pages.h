/*
 * Hands keys and English wordings to the text() and plural() helpers inherited from TextGroup,
 * with named values for placeholders such as {n}. Nested groups follow the dots of the key:
 * progressPage.total.title.sending is reached through total(), title() and sending(). A getter for
 * a nested group builds it anew from sharedMeta(), and the groups declare no fields here, so a
 * group object is cheap to write inline and need not be kept. Key, placeholder and argument name
 * are plain strings that the compiler does not compare, so they have to be changed together.
 */
#pragma once

#include <QString>

#include "gen/text_group.h"

// The texts of the pages opened from the tabs and the home screen; the root table in
// gen/translations.h gathers them with the others.

namespace bryndle {

// Keys are written out in full, from the page name down, so renaming this class leaves the key as
// it is.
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
  // Returned by value and built from this group's own sharedMeta(), so the nested texts work from
  // the same meta as the page's.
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
  // QString::number writes plain digits in any locale: 1200 gives "1200 Apps" in English, without
  // a grouping separator.
  QString apps(qint64 n) const {
    return text(u"apkPickerPage.apps", u"{n} Apps", {{u"n", QString::number(n)}});
  }
  QString selectMultipleApps() const {
    return text(u"apkPickerPage.selectMultipleApps", u"Select Multiple Apps");
  }
  // n goes to plural() itself, because it selects the form as well as filling {n}: 1 gives "Add 1
  // App", 3 gives "Add 3 Apps".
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
  // The singular form has no {n}, so 1 reads "wants to send you a file" and 4 reads "wants to send
  // you 4 files". The sentence starts with its verb and needs the sender's name shown before it.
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
  // The escape is the single ellipsis character, so a comparison with three full stops fails.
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
  // The caller formats t: "0:42" gives "Total progress (0:42)".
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
  // Both numbers are passed by name, so a translation may put the total first; 3 and 10 give
  // "Files: 3 / 10" in English.
  QString count(qint64 a, qint64 b) const {
    return text(u"progressPage.total.count", u"Files: {a} / {b}",
                {{u"a", QString::number(a)}, {u"b", QString::number(b)}});
  }
  // Takes finished texts where count() takes numbers, so the caller picks the units: "1 MB" and "5
  // MB" give "Size: 1 MB / 5 MB".
  QString size(const QString& a, const QString& b) const {
    return text(u"progressPage.total.size", u"Size: {a} / {b}", {{u"a", a}, {u"b", b}});
  }
  // The pattern adds "/s", so s is the bare amount: "2 MB" gives "Speed: 2 MB/s".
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
  // The trailing space is part of the text, so a folder can be appended directly.
  QString saveToFolder() const { return text(u"progressPage.saveToFolder", u"Save to folder: "); }
  // A file that was waiting or under way when its session was cancelled.
  QString canceled() const { return text(u"progressPage.canceled", u"Canceled"); }
};

class TranslationsLanguagePageEn : public TextGroup {
 public:
  using TextGroup::TextGroup;
  // Stands for a locale's name while its table is still loading.
  QString loading() const { return text(u"languagePage.loading", u"Loading"); }
};

}  // namespace bryndle
