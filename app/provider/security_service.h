#pragma once

#include <QMetaObject>

#include "common/model/stored_security_context.h"
#include "core/service.h"

namespace bryndle {

class IsolateController;
class PersistenceService;

// This device's TLS identity for the life of the process, read from the settings when the
// service is made. Nothing replaces it at run time; a replaced one would reach the workers
// through the hook below.
class SecurityService : public Service<StoredSecurityContext> {
 public:
  // Throws PersistenceError when the settings hold no readable identity.
  explicit SecurityService(const PersistenceService& persistence, QObject* parent = nullptr);
};

QMetaObject::Connection connectSecurityToWorkers(SecurityService& security,
                                                 IsolateController& controller);

}  // namespace bryndle
