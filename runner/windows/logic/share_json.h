#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bryndle::runner {

// What another program shared with us, as read from the share operation. Absent fields are
// formats the shared data did not offer.
struct SharedItems {
  std::optional<std::u16string> text;
  // The link's string form.
  std::optional<std::u16string> uri;
  // Full paths of the shared files and folders, in the order the system listed them.
  std::optional<std::vector<std::u16string>> storageItemPaths;
};

// The JSON object the application reads after "--share": "content" (the link wins over the
// text) and "attachments" with one {"type": 3, "path": ...} per item. Nothing shared gives "{}".
std::u16string BuildShareJson(const SharedItems& items);

}  // namespace bryndle::runner
