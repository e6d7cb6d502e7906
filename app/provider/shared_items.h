#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "common/util/traced_error.h"

namespace bryndle {

// The kind another program gave a shared file; checked but not used, since the file's own
// name decides its type.
enum class SharedAttachmentType { image = 0, video = 1, audio = 2, file = 3 };

struct SharedAttachment {
  QString path;
  SharedAttachmentType type = SharedAttachmentType::file;
};

// What another program shared with us, as the runner hands it over after "--share".
struct SharedItems {
  std::optional<QString> content;
  std::vector<SharedAttachment> attachments;
  QStringList recipientIdentifiers;
  std::optional<QString> conversationIdentifier;
  std::optional<QString> speakableGroupName;
  std::optional<QString> serviceName;
  std::optional<QString> senderIdentifier;
  std::optional<QString> imageFilePath;
};

// A shared-items text that cannot be read; the message names the key, never the value.
class SharedItemsFormatError : public TracedError {
 public:
  using TracedError::TracedError;
};

// Reads the JSON object; throws SharedItemsFormatError when the text is not a JSON object or
// a known key holds a value of another kind. Unknown keys are ignored.
SharedItems readSharedItems(const QString& json);

}  // namespace bryndle
