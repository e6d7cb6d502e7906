#include "common/model/device.h"

namespace bryndle {

ordered_json bryndleEncodeJson(const DiscoveryMethod& method) {
  return std::visit([](const auto& kind) { return toJson(kind); }, method);
}

DiscoveryMethod bryndleDecodeJson(const ordered_json&, const DiscoveryMethod*) {
  throw DecodeError("Cannot instantiate class DiscoveryMethod, no valid constructor found.");
}

}  // namespace bryndle
