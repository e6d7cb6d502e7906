// Writes every page built so far to PNG, in the light and the dark theme, in a narrow and a
// wide window, so that people can look at the screens without running the program:
//   build/page_renderer [OUTPUT_FOLDER]        (default: build/pages)
// Each page is one line of the table below: its name and how to reach it from a fresh root.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

#include "config/navigator.h"
#include "pages/home_page.h"
#include "provider/receive_history_service.h"
#include "pages/language_page.h"
#include "provider/persistence_service.h"
#include "provider/settings_service.h"
#include "support/event_loop.h"
#include "support/render_theme.h"
#include "support/screen_fixture.h"

namespace bryndle {
namespace {

using Scene = test::ScreenFixture;

void click(Scene& scene, const char* objectName) {
  auto* control = scene.window->findChild<QAbstractButton*>(QString::fromLatin1(objectName));
  if (control) QTest::mouseClick(control, Qt::LeftButton);
}

HomePage* homePage(Scene& scene) {
  return qobject_cast<HomePage*>(scene.navigator().first()->widget());
}

// The language page over a settings store of its own in a temporary folder: the scene
// builds no settings service.
void openLanguagePage(Scene& scene) {
  static QTemporaryDir folder;
  static std::unique_ptr<PersistenceService> persistence = [] {
    PersistenceOptions options;
    options.locations.appDataFolder = folder.filePath(QStringLiteral("config"));
    options.locations.executableFolder = folder.filePath(QStringLiteral("program"));
    options.generateSecurityContext = [] { return StoredSecurityContext{}; };
    return PersistenceService::initialize(std::move(options));
  }();
  static SettingsService settings(*persistence);
  auto* page = new LanguagePage(settings, *scene.context->locale);
  scene.navigator().push(
      std::make_unique<ScreenRoute>(QStringLiteral("language"), RouteKind::page, page));
}

// A history that lives in memory only.
class MemoryHistoryStore final : public ReceiveHistoryStore {
 public:
  QStringList getReceiveHistory() const override { return {}; }
  QCoro::Task<void> setReceiveHistory(QStringList) override { co_return; }
  bool isSaveToHistory() const override { return true; }
};

// The receive screen with a few received files, one with a long name and one with markup.
void openReceiveHistory(Scene& scene) {
  auto history = std::make_unique<ReceiveHistoryService>(std::make_shared<MemoryHistoryStore>());
  const QDateTime when = QDateTime(QDate(2026, 12, 16), QTime(14, 5), Qt::UTC);
  const std::pair<const char*, std::int64_t> files[] = {
      {"holiday_photos_from_the_coast.jpeg", 3400000}, {"report.pdf", 220000},
      {"<b>x</b>.txt", 12},  {"song.flac", 31000000},
      {"backup.7z", 1200000000}, {"notes", 900},
  };
  ReceiveHistory entries;
  for (const auto& [name, size] : files) {
    entries.push_back(ReceiveHistoryEntry{.id = QString::fromUtf8(name), .fileName = QString::fromUtf8(name),
                                          .fileSize = size, .senderAlias = QStringLiteral("Peer"), .timestamp = when});
  }
  history->setState(std::move(entries));
  scene.context->receiveHistory = std::move(history);
  click(scene, "receiveCard");
}

struct PageEntry {
  const char* name;
  std::function<void(Scene&)> reach;
};

// One line per page: later screens add theirs here.
const PageEntry kPages[] = {
    {"home", [](Scene&) {}},
    {"home-dragging", [](Scene& s) { s.plugins.dropTarget.enter(homePage(s)); }},
    {"settings", [](Scene& s) { click(s, "settingsButton"); }},
    {"mobile-send", [](Scene& s) { click(s, "sendCard"); }},
    {"mobile-receive", [](Scene& s) { click(s, "receiveCard"); }},
    {"language", openLanguagePage},
    {"receive-history", openReceiveHistory},
};

const QSize kSizes[] = {QSize(500, 600), QSize(1000, 700)};

bool render(const PageEntry& page, test::RenderTheme theme, QSize size, const QDir& out) {
  Scene scene;
  test::applyRenderTheme(theme);
  scene.showRoot(size);
  page.reach(scene);
  // Transitions run to their end, bounded.
  test::processEventsUntil([&] { return !scene.navigator().isAnimating(); }, 5000);
  test::drainEvents();
  const QString file = out.filePath(QStringLiteral("%1-%2-%3x%4.png")
                                        .arg(QString::fromLatin1(page.name), test::themeName(theme))
                                        .arg(size.width())
                                        .arg(size.height()));
  const bool saved = scene.window->grab().save(file, "PNG");
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(file));
  return saved;
}

}  // namespace
}  // namespace bryndle

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // The program's settings and keys would go to the user's folders: keep them away.
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());

  const QString outPath = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                   : QCoreApplication::applicationDirPath() + QStringLiteral("/pages");
  QDir out(outPath);
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "page_renderer: cannot create %s\n", qPrintable(outPath));
    return 1;
  }
  int failures = 0;
  for (const auto& page : bryndle::kPages) {
    for (const auto theme : {bryndle::test::RenderTheme::light, bryndle::test::RenderTheme::dark}) {
      for (const QSize& size : bryndle::kSizes) {
        if (!bryndle::render(page, theme, size, out)) ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
