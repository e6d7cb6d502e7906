// Writes every page built so far to PNG, in the light and the dark theme, in the smallest, a narrow
// and a wide window, so that people can look at the screens without running the program:
//   build/page_renderer [OUTPUT_FOLDER [long|hostile] [PAGE...]]  (default: build/pages, every
//   page)
// With "long" it draws the pages with the longest texts instead (NAME-long-THEME-WxH.png), with
// "hostile" with names that hide direction marks (NAME-hostile-THEME-WxH.png); names of pages
// draw only those.
// The pages are the scenes of page_scenes.cpp: its name and how to reach it from a fresh root.

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdio>

#include "page_scenes.h"
#include "util/native/file_saver.h"

namespace bryndle {
namespace {

// The smallest window the program allows, the narrow window it opens with, and a wide one.
const QSize kSizes[] = {QSize(400, 500), QSize(500, 600), QSize(1000, 700)};

bool render(const test::PageEntry& page, test::RenderTheme theme, QSize size, const QDir& out,
            test::SceneTexts texts) {
  const std::unique_ptr<test::PageScene> scene = test::openPageScene(page, theme, size, texts);
  const QString name = QString::fromLatin1(page.name) +
                       (texts == test::SceneTexts::long_     ? QStringLiteral("-long")
                        : texts == test::SceneTexts::hostile ? QStringLiteral("-hostile")
                                                             : QString());
  const QString file = out.filePath(QStringLiteral("%1-%2-%3x%4.png")
                                        .arg(name, test::themeName(theme))
                                        .arg(size.width())
                                        .arg(size.height()));
  // Dialogs and sheets are drawn inside the window, over the dimmed page.
  const QPixmap image = scene->window->grab();
  const bool saved = image.save(file, "PNG");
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

  const QString outPath = argc > 1
                              ? QString::fromLocal8Bit(argv[1])
                              : QCoreApplication::applicationDirPath() + QStringLiteral("/pages");
  auto texts = bryndle::test::SceneTexts::usual;
  QStringList only;
  for (int i = 2; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (argument == QStringLiteral("long")) {
      texts = bryndle::test::SceneTexts::long_;
    } else if (argument == QStringLiteral("hostile")) {
      texts = bryndle::test::SceneTexts::hostile;
    } else {
      only << argument;
    }
  }
  QDir out(outPath);
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "page_renderer: cannot create %s\n", qPrintable(outPath));
    return 1;
  }
  bryndle::FileSaver fileSaver;
  bryndle::test::setSceneFileSaver(&fileSaver);
  int failures = 0;
  for (const auto& page : bryndle::test::pageScenes()) {
    if (!only.isEmpty() && !only.contains(QString::fromLatin1(page.name))) continue;
    for (const auto theme : {bryndle::test::RenderTheme::light, bryndle::test::RenderTheme::dark}) {
      for (const QSize& size : bryndle::kSizes) {
        if (!bryndle::render(page, theme, size, out, texts)) ++failures;
      }
    }
  }
  bryndle::test::setSceneFileSaver(nullptr);
  return failures == 0 ? 0 : 1;
}
