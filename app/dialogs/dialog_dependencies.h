#pragma once

namespace bryndle {

class AnimationSwitch;
class LocaleSettings;
class Navigator;

// What the small dialogs use: the page stack they are pushed on and the texts they show. The
// loading ring also asks whether animations run. Copied into the dialogs' coroutines, so the
// services it names must outlive every dialog (the application's context holds them).
struct DialogDependencies {
  Navigator* navigator = nullptr;
  const LocaleSettings& locale;
  // Null: animations run.
  const AnimationSwitch* animations = nullptr;
};

}  // namespace bryndle
