#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "support/render_theme.h"
#include "support/screen_fixture.h"
#include "util/platform.h"

namespace bryndle {

class FileSaver;

namespace test {

// The texts a scene shows: the ones of everyday use, or the longest a user meets (file names,
// aliases and messages of 200 characters, a deep folder).
// The texts a scene shows: the usual ones, long ones, or names that try to lie with hidden
// direction marks (a file that would read "photorcs.png", an alias that would read "Bobtext").
enum class SceneTexts { usual, long_, hostile };

// The platform a scene runs as: set before the screens are built, restored after them.
struct ScenePlatform {
  explicit ScenePlatform(std::optional<TargetPlatform> platform) {
    if (platform) override.emplace(PlatformEnvironment{*platform, {}});
  }
  std::optional<ScopedPlatformOverride> override;
};

// The screens of one picture: the fixture's root and services, and the texts it shows.
struct PageScene : ScenePlatform, ScreenFixture {
  PageScene(std::optional<TargetPlatform> platform, SceneTexts texts)
      : ScenePlatform(platform), texts(texts) {}

  // `usual`, or the long text of that kind while the scene shows long texts.
  QString fileName(const char* usual) const;
  QString alias(const char* usual) const;
  QString message(const char* usual) const;
  QString folder(const char* usual) const;

  SceneTexts texts;
};

// One page of the pictures: its name and how to reach it from a fresh root.
struct PageEntry {
  const char* name;
  std::function<void(PageScene&)> reach;
  // Services the page reads, set before the root is built.
  std::function<void(PageScene&)> prepare = {};
  // The platform the scene runs as, for pages that only phones show.
  std::optional<TargetPlatform> platform = {};
};

// Every page built so far, one line each.
std::span<const PageEntry> pageScenes();
// The receive side's and the settings' pages among them (receive_and_settings_scenes.cpp).
std::span<const PageEntry> receiveAndSettingsScenes();

// The file saver of the scenes' servers. The caller owns it and destroys it before the
// application: its thread must stop while there is still an event loop to tell it to.
void setSceneFileSaver(FileSaver* saver);

// `page` reached in a shown window of `size` in `theme`, its transitions ended and the pointer
// resting in the window's corner, so no control is drawn under it.
std::unique_ptr<PageScene> openPageScene(const PageEntry& page, RenderTheme theme, QSize size,
                                         SceneTexts texts = SceneTexts::usual);

// The dialog on top of the scene's page, or null when the top route is no dialog.
QWidget* sceneDialog(PageScene& scene);

}  // namespace test
}  // namespace bryndle
