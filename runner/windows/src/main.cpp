#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "command_line.h"
#include "debug_console.h"
#include "engine_library.h"
#include "engine_project.h"
#include "engine_window.h"
#include "share_activation.h"

namespace {

constexpr wchar_t kEngineLibraryName[] = L"bryndle_engine.dll";

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace bryndle::runner;
  const std::wstring folder = ExecutableFolder();

  // Loaded first so that a console of our own can hand the engine its streams; its failure is
  // reported once there is a console to report it on.
  EngineLibrary engine;
  const bool engine_loaded = !folder.empty() && engine.Load(folder + L"\\" + kEngineLibraryName);

  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
    CreateDebugConsole(engine.Api());
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  if (!engine_loaded) {
    std::fwprintf(stderr, L"bryndle: %ls\n", engine.Error().c_str());
    CoUninitialize();
    return 1;
  }

  EngineProject project = EngineProject::InDataFolder(folder);
  project.arguments = CollectCommandLineArguments();

  if (HasPackageIdentity()) {
    if (const auto json = BuildShareTargetJson(*CreateShareActivation())) {
      // The line "share: %ls" with the JSON, written in UTF-8 as the argument itself is:
      // printing the wide text through the C locale would drop every non-ASCII letter.
      const std::string shared = Utf16ToUtf8(reinterpret_cast<const wchar_t*>(json->c_str()));
      std::printf("share: %s\n", shared.c_str());
      std::fflush(stdout);
      project.arguments.push_back("--share");
      project.arguments.push_back(shared);
    }
  }

  int exit_code = 1;
  {
    EngineWindow window(*engine.Api(), std::move(project));
    if (window.CreateTopLevel(L"Bryndle", 10, 10, 500, 600)) {
      window.QuitWhenClosed(true);
      MSG message;
      BOOL got;
      // GetMessageW answers -1 on an error (a handle gone bad): that ends the loop too, or it
      // would spin on the same error for ever.
      while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      exit_code = got == 0 ? 0 : 1;
    }
  }
  CoUninitialize();
  return exit_code;
}
