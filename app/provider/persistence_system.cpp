#include "provider/persistence_system.h"

#include "util/auto_start_helper.h"
#include "util/context_menu_helper.h"
#include "util/native/run_registry.h"
#include "util/native/shell_link.h"

namespace bryndle {

PersistenceOptions systemPersistenceOptions(bool dynamicColorsAvailable) {
  PersistenceOptions options;
  options.dynamicColorsAvailable = dynamicColorsAvailable;
  options.createSendToEntry = [] {
    const std::shared_ptr<ShellLinkWriter> writer = createShellLinkWriter();
    return ContextMenuHelper(ContextMenuEnvironment::system(writer.get())).enable();
  };
  options.enableAutoStart = [](bool startHidden) {
    const std::shared_ptr<RunRegistry> registry = createRunRegistry();
    return AutoStartHelper(AutoStartEnvironment::system(registry.get())).enable(startHidden);
  };
  return options;
}

}  // namespace bryndle
