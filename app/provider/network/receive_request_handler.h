#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/model/dto/info_register_dto.h"
#include "core/ordered_map.h"
#include "provider/network/receive_controller.h"

namespace bryndle {

class ReceiveUploadHandler;

// The transfer request (send-request of "1.0", prepare-upload of "2.0"): the PIN, the decoding
// of the request, the one session it creates, and the user's decision (or a quick save), which
// hands the accepted files to the uploads.
class ReceiveRequestHandler : public QObject {
  Q_OBJECT
 public:
  // `closeSession` ends the session as the controller does (after a decline).
  ReceiveRequestHandler(ServerUtils server, std::shared_ptr<ReceiveHost> host,
                        std::shared_ptr<ReceivePresenter> presenter, ReceiveUploadHandler& uploads,
                        std::function<void()> closeSession, QObject* parent = nullptr);

  void setBackgroundRunner(BackgroundRunner runner) { backgroundRunner_ = std::move(runner); }

  QCoro::Task<void> handle(IncomingRequest request, ReceiveRouteValues values, bool v2);

  // The refusal (401 or 429) of a request without the required PIN, counting the wrong ones
  // per address in `attempts`; nothing when it passes or no PIN is required.
  static std::optional<HttpError> checkPin(const std::optional<QString>& pin,
                                           OrderedMap<QString, int>& attempts,
                                           const IncomingRequest& request);

 private:
  std::optional<QString> favoriteAliasOf(const InfoRegisterDto& info,
                                         const IncomingRequest& request) const;

  ServerUtils server_;
  std::shared_ptr<ReceiveHost> host_;
  std::shared_ptr<ReceivePresenter> presenter_;
  ReceiveUploadHandler& uploads_;
  std::function<void()> closeSession_;
  BackgroundRunner backgroundRunner_;
};

}  // namespace bryndle
