/*
 * Sets each start option by looking for its exact text anywhere among the arguments, ignoring all
 * others.
 */
#include "config/app_arguments.h"

namespace bryndle {

AppOptions readAppOptions(const QStringList& arguments) {
  AppOptions options;
  options.verbose =
      arguments.contains(QStringLiteral("-v")) || arguments.contains(QStringLiteral("--verbose"));
  options.hidden = arguments.contains(QStringLiteral("--hidden"));
  return options;
}

}  // namespace bryndle
