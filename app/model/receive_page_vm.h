#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "common/model/device.h"
#include "common/model/dto/file_dto.h"
#include "common/model/session_status.h"
#include "core/service.h"

namespace bryndle {

// What the incoming-request page shows of a request that does not come from the receive
// controller (an offer that arrived through a signalling server), and what its buttons do.
struct ReceivePageVm {
  std::optional<SessionStatus> status{};
  Device sender{};
  std::vector<FileDto> files{};
  // The text of a message or link; none for files.
  std::optional<QString> message{};
  std::function<void()> onAccept{};
  std::function<void()> onDecline{};
  std::function<void()> onClose{};
};

// The view model's provider: rebuilt by its creator whenever the sources change; the page
// watches it and keeps it for as long as the page exists.
using ReceivePageVmProvider = Service<ReceivePageVm>;

}  // namespace bryndle
