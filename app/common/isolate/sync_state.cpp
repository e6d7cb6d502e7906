#include "common/isolate/sync_state.h"

namespace bryndle {
namespace {

QString listText(const std::optional<QStringList>& list) {
  if (!list) return QStringLiteral("null");
  return QLatin1Char('(') + list->join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString flagText(bool flag) { return flag ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

QString toString(const SyncState& state) {
  return QStringLiteral("SyncState(securityContext: <SecurityContext>") +
         QStringLiteral(", alias: ") + state.alias +
         QStringLiteral(", port: ") + QString::number(state.port) +
         QStringLiteral(", networkWhitelist: ") + listText(state.networkWhitelist) +
         QStringLiteral(", networkBlacklist: ") + listText(state.networkBlacklist) +
         QStringLiteral(", multicastGroup: ") + state.multicastGroup +
         QStringLiteral(", discoveryTimeout: ") + QString::number(state.discoveryTimeout) +
         QStringLiteral(", serverRunning: ") + flagText(state.serverRunning) +
         QStringLiteral(", download: ") + flagText(state.download) + QLatin1Char(')');
}

}  // namespace bryndle
