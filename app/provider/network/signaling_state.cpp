/*
 * Derives a hash and a readable text from the two signalling state records. Both hashes fold one
 * member after another into a running seed, so equal records hash alike and the order of the
 * members counts. The texts go through the same members in the same order.
 */
#include "provider/network/signaling_state.h"

#include "core/record_hash.h"
#include "core/record_text.h"

namespace bryndle {
namespace {

// The shifted seed makes the result depend on order, and the constant lets a zero value count too:
// seed 0 with value 0 gives the constant, not 0.
std::size_t combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

QString listText(const QStringList& list) {
  return QLatin1Char('(') + list.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace

std::size_t SignalingState::hashCode() const {
  std::size_t seed = 0;
  // No list length goes in: servers (a, b) with no STUN server hash like (a) with STUN server (b).
  // Equality still tells them apart.
  for (const QString& server : signalingServers) seed = combine(seed, qHash(server));
  for (const QString& server : stunServers) seed = combine(seed, qHash(server));
  for (const auto& [server, connection] : connections) {
    seed = combine(combine(seed, qHash(server)), connection.hash());
  }
  return seed;
}

QString SignalingState::toText() const {
  QStringList entries;
  for (const auto& [server, connection] : connections) {
    entries << server + QStringLiteral(": ") + signalling_bridge::toString(connection);
  }
  return QStringLiteral("SignalingState(signalingServers: ") + listText(signalingServers) +
         QStringLiteral(", stunServers: ") + listText(stunServers) +
         QStringLiteral(", connections: {") + entries.join(QStringLiteral(", ")) +
         QStringLiteral("})");
}

std::size_t WebRTCReceiveState::hashCode() const {
  std::size_t seed = connection.hash();
  seed = combine(seed, signalling_bridge::hashValue(offer));
  // An absent optional is mixed in as 0 instead of being skipped, so the members after it keep
  // their position in the chain.
  seed = combine(seed, status ? signalling_bridge::hashValue(*status) : 0);
  seed = combine(seed, controller ? controller->hash() : 0);
  seed = combine(seed, sessionState ? hashOf(*sessionState) : 0);
  return seed;
}

QString WebRTCReceiveState::toText() const {
  return QStringLiteral("WebRTCReceiveState(connection: ") +
         signalling_bridge::toString(connection) + QStringLiteral(", offer: ") +
         signalling_bridge::toString(offer) + QStringLiteral(", status: ") +
         (status ? signalling_bridge::toString(*status) : QStringLiteral("null")) +
         QStringLiteral(", controller: ") +
         (controller ? signalling_bridge::toString(*controller) : QStringLiteral("null")) +
         QStringLiteral(", sessionState: ") +
         (sessionState ? bryndle::toText(*sessionState) : QStringLiteral("null")) +
         QLatin1Char(')');
}

}  // namespace bryndle
