/*
 * Builds the text form of a mirrored state by joining labelled fields in a fixed order. The list
 * is kept by hand, so a new field of the state stays out of the text until it is added here.
 */
#include "common/isolate/sync_state.h"

#include "core/record_text.h"

namespace bryndle {
namespace {

// No list and an empty list stay distinguishable: the first gives "null", the second "()", and the
// entries a and b give "(a, b)".
QString listText(const std::optional<QStringList>& list) {
  if (!list) return QStringLiteral("null");
  return QLatin1Char('(') + list->join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString flagText(bool flag) { return flag ? QStringLiteral("true") : QStringLiteral("false"); }

QString deviceInfoText(const DeviceInfoResult& info) {
  return QStringLiteral("DeviceInfoResult(deviceType: ") + toText(info.deviceType) +
         QStringLiteral(", deviceModel: ") + toText(info.deviceModel) + QLatin1Char(')');
}

}  // namespace

QString toText(const SyncState& state) {
  // The security context is a fixed literal here, so its contents never enter the string.
  return QStringLiteral("SyncState(securityContext: <SecurityContext>, deviceInfo: ") +
         deviceInfoText(state.deviceInfo) + QStringLiteral(", alias: ") + state.alias +
         QStringLiteral(", port: ") + QString::number(state.port) +
         QStringLiteral(", networkWhitelist: ") + listText(state.networkWhitelist) +
         QStringLiteral(", networkBlacklist: ") + listText(state.networkBlacklist) +
         QStringLiteral(", protocol: ") + toText(state.protocol) +
         QStringLiteral(", multicastGroup: ") + state.multicastGroup +
         QStringLiteral(", discoveryTimeout: ") + QString::number(state.discoveryTimeout) +
         QStringLiteral(", serverRunning: ") + flagText(state.serverRunning) +
         QStringLiteral(", download: ") + flagText(state.download) + QLatin1Char(')');
}

}  // namespace bryndle
