#pragma once

#include <QStringList>

#include <memory>

#include "config/send_item_selection.h"
#include "core/service.h"
#include "provider/logs/discovery_logger.h"
#include "provider/logs/http_logs_service.h"

namespace bryndle {

class SendNotifier;

// The services of the running application by name, built once during start-up and handed
// to whoever needs them by reference. Tests build their own with fakes.
struct AppContext {
  // The program's arguments without the program name, unchanged for the life of the process.
  QStringList appArguments;
  // True while the window is hidden in the tray or minimised; starts true with "--hidden".
  Service<bool> sleep{false};
  HttpLogsService httpLogs;
  DiscoveryLogger discoveryLogger;
  // The items chosen for sending; empty until the selection service is part of the context.
  std::shared_ptr<SendItemSelection> sendSelection;
  // The outgoing transfers (sendProvider); empty until start-up has the workers and clients.
  std::shared_ptr<SendNotifier> send;
};

}  // namespace bryndle
