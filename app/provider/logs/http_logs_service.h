#pragma once

#include "common/util/logger_names.h"
#include "provider/logs/log_list_service.h"

namespace bryndle {

// The HTTP traffic of this device's clients, as the request and response hooks report it.
class HttpLogsService : public LogListService {
 public:
  explicit HttpLogsService(QObject* parent = nullptr)
      : LogListService(logger_names::http, parent) {}
};

}  // namespace bryndle
