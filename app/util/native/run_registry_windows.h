/*
 * Declares the Windows run registry, which has no fields: nothing is remembered from one call to
 * the next.
 */
#pragma once

#include "util/native/run_registry.h"

namespace bryndle {

class WindowsRunRegistry final : public RunRegistry {
 public:
  std::optional<QString> readValue(const QString& name) override;
  void writeValue(const QString& name, const QString& data) override;
  void deleteValue(const QString& name) override;
};

}  // namespace bryndle
