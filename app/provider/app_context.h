#pragma once

#include <QStringList>

#include <memory>

#include "config/send_item_selection.h"
#include "core/service.h"
#include "provider/favorites_service.h"
#include "provider/logs/discovery_logger.h"
#include "provider/logs/http_logs_service.h"
#include "provider/receive_history_service.h"
#include "provider/selected_sending_files_notifier.h"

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
  // The items chosen for sending.
  std::shared_ptr<SelectedSendingFilesNotifier> selectedSendingFiles =
      std::make_shared<SelectedSendingFilesNotifier>();
  // The same selection as start-up reads the arguments into; tests put a fake here.
  std::shared_ptr<SendItemSelection> sendSelection = selectedSendingFiles;
  // Both read the settings store: empty until it is open (makeFavoritesService,
  // makeReceiveHistoryService), and it must outlive them.
  std::unique_ptr<FavoritesService> favorites;
  std::unique_ptr<ReceiveHistoryService> receiveHistory;
  // The outgoing transfers (sendProvider); empty until start-up has the workers and clients.
  std::shared_ptr<SendNotifier> send;
};

}  // namespace bryndle
