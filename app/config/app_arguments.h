#pragma once

#include <QStringList>

namespace bryndle {

// The options among the start arguments; every option is matched as a whole argument.
struct AppOptions {
  bool verbose = false;  // "-v" or "--verbose": log every record
  bool hidden = false;   // "--hidden": start in the tray without showing the window
};

AppOptions readAppOptions(const QStringList& arguments);

}  // namespace bryndle
