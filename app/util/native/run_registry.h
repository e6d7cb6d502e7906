#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace bryndle {

class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The current user's list of programs that start with the session (on Windows the string
// values under "Software\Microsoft\Windows\CurrentVersion\Run"). Every call throws
// RegistryError when the list cannot be opened or changed.
class RunRegistry {
 public:
  virtual ~RunRegistry() = default;
  // Nothing when no value of that name exists.
  virtual std::optional<QString> readValue(const QString& name) = 0;
  // Creates or replaces a string value.
  virtual void writeValue(const QString& name, const QString& data) = 0;
  // Throws RegistryError also when the value is missing.
  virtual void deleteValue(const QString& name) = 0;
};

// The system's registry on Windows; nothing on other platforms.
std::unique_ptr<RunRegistry> createRunRegistry();

}  // namespace bryndle
