#pragma once

#include "util/native/shell_link.h"

namespace bryndle {

// IShellLinkW saved through IPersistFile, on a thread where COM may be initialised.
class WindowsShellLinkWriter final : public ShellLinkWriter {
 public:
  void createShortcut(const QString& linkPath, const QString& targetPath) override;
};

}  // namespace bryndle
