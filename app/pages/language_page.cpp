/*
 * Builds a list of language rows, one for "System" and one per built-in locale, and keeps two
 * things current in them: the names and the tick. Names come from the translation tables and are
 * redrawn on a language change or when more tables load. The tick is never moved by a click: a
 * click starts choose(), which writes the setting, and the settings watcher then calls
 * followSettings(). The rows are created once in the constructor, before anything that walks them
 * is connected or called.
 */
#include "pages/language_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "common/util/logger.h"
#include "gen/locale_settings.h"
#include "provider/settings_service.h"
#include "widget/controls.h"
#include "widget/icons.h"
#include "widget/responsive.h"

namespace bryndle {
namespace {

constexpr int kRowHeight = 56;
const QColor kTickColor(0x2e, 0x7d, 0x32);

// Gives each row a distinct object name: a locale with the tag "de" becomes "languageRow-de", and
// an empty one "languageRow-system".
QString rowName(const std::optional<AppLocale>& locale) {
  return locale ? QStringLiteral("languageRow-") + AppLocaleUtils::languageTag(*locale)
                : QStringLiteral("languageRow-system");
}

}  // namespace

LanguagePage::LanguagePage(SettingsService& settings, LocaleSettings& locale, QWidget* parent)
    : QWidget(parent), settings_(settings), locale_(locale) {
  setObjectName(QStringLiteral("languagePage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new PageBar(QString(), locale_);
  connect(bar_, &PageBar::backRequested, this, &LanguagePage::backRequested);
  column->addWidget(bar_);

  auto* list = new ResponsiveListView(600, QMargins(15, 20, 15, 20), QMargins(10, 30, 10, 30));
  list->setObjectName(QStringLiteral("languageList"));
  column->addWidget(list, 1);

  // The empty entry comes first, so "System" heads the list, ahead of the locales.
  std::vector<std::optional<AppLocale>> entries{std::nullopt};
  for (AppLocale builtIn : AppLocaleUtils::locales()) entries.emplace_back(builtIn);
  for (const std::optional<AppLocale>& entry : entries) {
    auto* button = new QPushButton;
    button->setObjectName(rowName(entry));
    button->setFlat(true);
    button->setFixedHeight(kRowHeight);
    button->setCursor(Qt::PointingHandCursor);
    auto* content = new QHBoxLayout(button);
    content->setContentsMargins(16, 0, 16, 0);
    content->setSpacing(10);
    auto* name = new QLabel;
    name->setObjectName(QStringLiteral("languageName"));
    name->setTextFormat(Qt::PlainText);
    // The name and the tick lie on top of the button; without this attribute they would take the
    // clicks meant for it.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside a button a label would take the button's text colour.
    name->setForegroundRole(QPalette::WindowText);
    QFont font = name->font();
    font.setPixelSize(16);
    name->setFont(font);
    auto* tick = new IconLabel(MaterialIcon::checkCircle, 24);
    tick->setObjectName(QStringLiteral("languageTick"));
    tick->setColor(kTickColor);
    tick->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->addWidget(name);
    content->addWidget(tick);
    content->addStretch(1);
    list->addWidget(button);
    rows_.push_back(Row{entry, button, name, tick});
    connect(button, &QPushButton::clicked, this, [this, entry] { choose(entry); });
  }

  settings_.watch(this, [this](const SettingsState&) { followSettings(); });
  connect(&locale_, &LocaleSettings::localesLoaded, this, &LanguagePage::retranslate);
  // The bar and the labels were created without text, so this first call fills them.
  retranslate();
  followSettings();
}

std::optional<AppLocale> LanguagePage::currentChoice() const {
  const std::optional<QString>& tag = settings_.state().locale;
  if (!tag) return std::nullopt;
  return AppLocaleUtils::parseLocaleTag(*tag);
}

// The page may be destroyed while the write is pending. Both services are therefore copied to
// local pointers first, and after the co_await the page is reached only through the guarded
// pointer. The texts change only after a successful write; choiceHandled is emitted on either
// outcome if the page still exists.
QCoro::Task<> LanguagePage::choose(std::optional<AppLocale> locale) {
  QPointer<LanguagePage> self(this);
  SettingsService* settings = &settings_;
  LocaleSettings* texts = &locale_;
  const std::optional<QString> tag =
      locale ? std::optional<QString>(AppLocaleUtils::languageTag(*locale)) : std::nullopt;
  bool stored = false;
  try {
    co_await settings->setLocale(tag);
    stored = true;
  } catch (const std::exception& error) {
    // The setting keeps its value, and so does the tick that follows it.
    Logger(QStringLiteral("LanguagePage"))
        .warning(QStringLiteral("Could not store the language"), QString::fromUtf8(error.what()));
  }
  if (stored) {
    if (locale)
      texts->setLocale(*locale);
    else
      texts->useDeviceLocale();
  }
  if (self) Q_EMIT self->choiceHandled(stored);
}

void LanguagePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) retranslate();
}

void LanguagePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A page can be shown many times, but the tables are requested only on the first.
  if (loadingStarted_) return;
  loadingStarted_ = true;
  // Names read "Loading" until their tables are there; the page redraws when they are.
  locale_.loadAllLocales();
}

void LanguagePage::retranslate() {
  const Translations texts = locale_.translations();
  bar_->setTitle(texts.sendTab().selection().title());
  for (const Row& row : rows_) {
    if (!row.locale) {
      row.name->setText(texts.settingsTab().general().languageOptions().system());
    } else if (locale_.isLoaded(*row.locale)) {
      // A language is named in its own words, from its own table, so this is reached only once
      // that table is loaded.
      row.name->setText(Translations::buildSync(*row.locale).languageName());
    } else {
      row.name->setText(texts.languagePage().loading());
    }
  }
}

void LanguagePage::followSettings() {
  const std::optional<AppLocale> choice = currentChoice();
  // Two empty optionals compare equal, so with no stored tag the "System" row gets the tick; with
  // a stored locale that row differs and loses it.
  for (const Row& row : rows_) row.tick->setVisible(row.locale == choice);
}

}  // namespace bryndle
