#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/model/file_type.h"
#include "core/record.h"
#include "core/record_json.h"

namespace bryndle {

// One received file or text message, as the receive tab lists it.
struct ReceiveHistoryEntry {
  QString id{};        // the file id of the transfer; a random UUID for a message
  QString fileName{};  // for a message, the text itself
  FileType fileType = FileType::other;
  std::optional<QString> path{};  // absent for a message and for a file saved to the gallery
  bool savedToGallery = false;
  bool isMessage = false;
  std::int64_t fileSize = 0;  // for a message, the length of its UTF-8 form
  QString senderAlias{};
  QDateTime timestamp{};  // UTC

  // Only a stored JSON true makes a message: older entries have no "isMessage", and an entry
  // of another kind must not turn a file into a text shown as the message.
  static void adjustInput(std::string_view field, ordered_json& value) {
    if (field == "isMessage") value = value.is_boolean() && value.get<bool>();
  }

  // The time in local time: the locale's short numeric date and its hour and minute, such
  // as "1/2/2025 3:04 PM" in English.
  QString timestampString(const QLocale& locale = QLocale()) const;

  bool operator==(const ReceiveHistoryEntry&) const = default;
};
BRYNDLE_RECORD(ReceiveHistoryEntry, id, fileName, fileType, path, savedToGallery, isMessage,
               fileSize, senderAlias, timestamp)

inline QString ReceiveHistoryEntry::timestampString(const QLocale& locale) const {
  const QDateTime local = timestamp.toLocalTime();
  if (locale.language() == QLocale::English || locale.language() == QLocale::C) {
    // Qt's short English date has a two-digit year; the list shows all four.
    return locale.toString(local, QStringLiteral("M/d/yyyy h:mm AP"));
  }
  QString date = locale.dateFormat(QLocale::ShortFormat);
  if (!date.contains(QStringLiteral("yyyy")))
    date.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  return locale.toString(local, date + u' ' + locale.timeFormat(QLocale::ShortFormat));
}

}  // namespace bryndle
