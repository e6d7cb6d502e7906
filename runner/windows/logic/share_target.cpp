/*
 * Asks the activation for text, link and items in turn, reads just the formats offered and hands
 * the result to BuildShareJson. The first question or read without an answer ends it with nothing,
 * so partial data is not passed on.
 */
#include "share_target.h"

#include "share_json.h"

namespace bryndle::runner {

std::optional<std::u16string> BuildShareTargetJson(ShareActivation& activation) {
  const std::optional<int> kind = activation.ActivationKind();
  if (!kind || *kind != kShareTargetActivationKind) return std::nullopt;

  SharedItems items;
  const std::optional<bool> has_text = activation.ContainsText();
  if (!has_text) return std::nullopt;
  if (*has_text) {
    // The reads run one after another, so three slow ones can take up to 3 x 10000 ms together.
    items.text = activation.ReadText(kSharedDataReadBound);
    if (!items.text) return std::nullopt;
  }
  const std::optional<bool> has_uri = activation.ContainsUri();
  if (!has_uri) return std::nullopt;
  if (*has_uri) {
    items.uri = activation.ReadUri(kSharedDataReadBound);
    if (!items.uri) return std::nullopt;
  }
  const std::optional<bool> has_items = activation.ContainsStorageItems();
  if (!has_items) return std::nullopt;
  if (*has_items) {
    items.storageItemPaths = activation.ReadStorageItemPaths(kSharedDataReadBound);
    if (!items.storageItemPaths) return std::nullopt;
  }
  return BuildShareJson(items);
}

}  // namespace bryndle::runner
