/*
 * Builds the paths the engine loads from, all in the data folder beside the executable, and lends
 * a project to the engine as pointer-and-length texts. A View copies no characters, so it holds
 * good only while its project lives unchanged.
 */
#include "engine_project.h"

#include "command_line.h"

namespace bryndle::runner {
namespace {

BryndleText TextOf(const std::string& text) { return BryndleText{text.data(), text.size()}; }

}  // namespace

EngineProject EngineProject::InDataFolder(const std::wstring& executable_folder) {
  const std::string data = Utf16ToUtf8((executable_folder + L"\\data").c_str());
  EngineProject project;
  project.assets_path = data + "\\assets";
  project.unicode_data_path = data + "\\icudtl.dat";
  project.app_library_path = data + "\\app.so";
  return project;
}

EngineProject::View::View(const EngineProject& project) {
  arguments_.reserve(project.arguments.size());
  for (const auto& argument : project.arguments) arguments_.push_back(TextOf(argument));
  project_.assets_path = TextOf(project.assets_path);
  project_.unicode_data_path = TextOf(project.unicode_data_path);
  project_.app_library_path = TextOf(project.app_library_path);
  project_.entry_point = TextOf(project.entry_point);
  project_.argument_count = arguments_.size();
  // Taken once the vector is full, since growing it could move the buffer.
  project_.arguments = arguments_.data();
}

}  // namespace bryndle::runner
