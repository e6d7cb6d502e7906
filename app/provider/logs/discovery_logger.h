#pragma once

#include "common/util/logger_names.h"
#include "provider/logs/log_list_service.h"

namespace bryndle {

// The discovery events: devices found, registrations received.
class DiscoveryLogger : public LogListService {
 public:
  explicit DiscoveryLogger(QObject* parent = nullptr)
      : LogListService(logger_names::discovery, parent) {}
};

}  // namespace bryndle
