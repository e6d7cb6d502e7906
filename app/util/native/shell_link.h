#pragma once

#include <QString>

#include <memory>
#include <stdexcept>

namespace bryndle {

class ShellLinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes a shell shortcut (a ".lnk" file on Windows) that starts `targetPath`. The paths are
// handed to the system as data, never through a script, so no character in them can change
// what happens. Throws ShellLinkError on failure.
class ShellLinkWriter {
 public:
  virtual ~ShellLinkWriter() = default;
  virtual void createShortcut(const QString& linkPath, const QString& targetPath) = 0;
};

// The system's shell links on Windows; nothing on other platforms.
std::unique_ptr<ShellLinkWriter> createShellLinkWriter();

}  // namespace bryndle
