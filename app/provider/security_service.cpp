#include "provider/security_service.h"

#include <QPointer>

#include "provider/isolate/isolate_controller.h"
#include "provider/persistence_service.h"

namespace bryndle {

SecurityService::SecurityService(const PersistenceService& persistence, QObject* parent)
    : Service(persistence.getSecurityContext(), parent) {}

QMetaObject::Connection connectSecurityToWorkers(SecurityService& security,
                                                 IsolateController& controller) {
  QPointer<IsolateController> target(&controller);
  return security.watch(&controller, [target](const StoredSecurityContext& context) {
    if (target) target->publishSecurityContext(context);
  });
}

}  // namespace bryndle
