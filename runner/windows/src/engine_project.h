#pragma once

#include <string>
#include <vector>

#include "engine/engine_abi.h"

namespace bryndle::runner {

// What the engine runs: the data folder's three items, the entry point and its arguments.
// Owns its texts; View() lends them to the engine, which copies what it keeps.
struct EngineProject {
  // Resolves the data folder against the executable's own folder, never the current one.
  static EngineProject InDataFolder(const std::wstring& executable_folder);

  std::string assets_path;
  std::string unicode_data_path;
  std::string app_library_path;
  std::string entry_point;  // empty: the default entry
  std::vector<std::string> arguments;

  class View {
   public:
    explicit View(const EngineProject& project);
    const BryndleEngineProject* Get() const { return &project_; }

   private:
    std::vector<BryndleText> arguments_;
    BryndleEngineProject project_{};
  };
};

}  // namespace bryndle::runner
