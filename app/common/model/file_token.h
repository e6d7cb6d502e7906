#pragma once

#include "core/record_json.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace bryndle {

// What this device hands a sender for one accepted file: 16 random bytes, written as a
// version 4 UUID ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", lower case) wherever a peer sees
// it. Kept as bytes: as texts, the tokens of 100,000 files took 10 MB.
class FileToken {
 public:
  static constexpr qsizetype kTextLength = 36;

  FileToken() = default;
  // A fresh random token; a transfer's many files take theirs from a FileTokenSource.
  static FileToken random();
  // The token a text names; nothing when the text is not one in the form written here.
  static std::optional<FileToken> parse(QStringView text);

  QString toString() const;
  // The text, appended as ASCII: an answer listing many tokens makes no string per token.
  void appendTo(QByteArray& out) const;

  bool operator==(const FileToken&) const = default;
  std::size_t hashCode() const;
  // A secret: never written to a log.
  QString toText() const { return QStringLiteral("***"); }

 private:
  friend class FileTokenSource;
  void markVersion4();

  std::array<std::uint8_t, 16> bytes_{};
};

// Random tokens, taken from the system's source a few hundred at a time.
class FileTokenSource {
 public:
  FileToken next();

 private:
  static constexpr std::size_t kBatch = 256;
  std::array<FileToken, kBatch> batch_{};
  std::size_t used_ = kBatch;
};

ordered_json bryndleEncodeJson(const FileToken& token);
FileToken bryndleDecodeJson(const ordered_json& value, const FileToken*);

}  // namespace bryndle
