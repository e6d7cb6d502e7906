/*
 * Turns the JSON text of a share into a SharedItems value, checking the kind of each known key on
 * the way. The text is parsed without exceptions, then the keys are read one by one: absent and
 * null count alike for the optional ones, while an attachment must have both its parts. The first
 * mismatch throws, so a caller gets a complete result or none.
 */
#include "provider/shared_items.h"

#include <nlohmann/json.hpp>

namespace bryndle {
namespace {

using nlohmann::ordered_json;

std::optional<QString> optionalText(const ordered_json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) {
    throw SharedItemsFormatError(
        QStringLiteral("Shared items: \"%1\" is not a text").arg(QLatin1String(key)));
  }
  return QString::fromStdString(found->get<std::string>());
}

// A list key that is absent or null reads as an empty list.
const ordered_json* optionalList(const ordered_json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  if (!found->is_array()) {
    throw SharedItemsFormatError(
        QStringLiteral("Shared items: \"%1\" is not a list").arg(QLatin1String(key)));
  }
  // Points into `object`, so it is usable only as long as the parsed document lives.
  return &*found;
}

// `index` counts from 0 and serves the message only: a second attachment without a path is
// reported as "attachment 1".
SharedAttachment readAttachment(const ordered_json& value, std::size_t index) {
  const auto fail = [index](const QString& what) {
    throw SharedItemsFormatError(
        QStringLiteral("Shared items: attachment %1 %2").arg(index).arg(what));
  };
  // `fail` throws, so each step may rely on the checks above it, including the later uses of
  // `path` and `type`.
  if (!value.is_object()) fail(QStringLiteral("is not an object"));
  const auto path = value.find("path");
  if (path == value.end() || !path->is_string()) fail(QStringLiteral("has no \"path\" text"));
  const auto type = value.find("type");
  if (type == value.end() || !type->is_number_integer()) {
    fail(QStringLiteral("has no \"type\" integer"));
  }
  // The range is checked on 64 bits before the cast: 4294967296 is refused here, whereas cut to 32
  // bits it would become 0 and pass as an image. An unsigned number too large for the signed type
  // turns negative and is refused as well.
  const auto typeValue = type->get<std::int64_t>();
  if (typeValue < 0 || typeValue > 3) fail(QStringLiteral("has a \"type\" outside 0 to 3"));
  return {QString::fromStdString(path->get<std::string>()),
          static_cast<SharedAttachmentType>(typeValue)};
}

}  // namespace

SharedItems readSharedItems(const QString& json) {
  // With exceptions switched off, broken JSON comes back as a discarded value and ends in the same
  // error type as text that is valid but not an object.
  const ordered_json object = ordered_json::parse(json.toStdString(), nullptr, false);
  if (object.is_discarded() || !object.is_object()) {
    throw SharedItemsFormatError(QStringLiteral("Shared items are not a JSON object"));
  }
  SharedItems items;
  items.content = optionalText(object, "content");
  if (const auto* attachments = optionalList(object, "attachments")) {
    for (std::size_t i = 0; i < attachments->size(); ++i) {
      items.attachments.push_back(readAttachment((*attachments)[i], i));
    }
  }
  if (const auto* recipients = optionalList(object, "recipientIdentifiers")) {
    for (const auto& recipient : *recipients) {
      // Null stands for absence only as the value of a key; a null element inside the list is
      // refused.
      if (!recipient.is_string()) {
        throw SharedItemsFormatError(QStringLiteral(
            "Shared items: \"recipientIdentifiers\" holds a value that is not a text"));
      }
      items.recipientIdentifiers << QString::fromStdString(recipient.get<std::string>());
    }
  }
  items.conversationIdentifier = optionalText(object, "conversationIdentifier");
  items.speakableGroupName = optionalText(object, "speakableGroupName");
  items.serviceName = optionalText(object, "serviceName");
  items.senderIdentifier = optionalText(object, "senderIdentifier");
  items.imageFilePath = optionalText(object, "imageFilePath");
  return items;
}

}  // namespace bryndle
