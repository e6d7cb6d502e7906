/*
 * Makes, reads and writes 16-byte tokens in their 36-character text form. Fresh bytes come from
 * the system's random source, either for one token or in batches, and get their version bits
 * before they are handed out. Writing goes through appendTo, which toString and the JSON encoder
 * build on; the JSON decoder goes through parse and turns its empty result into a DecodeError.
 */
#include "common/model/file_token.h"

#include "core/record_hash.h"

#include <QRandomGenerator>

#include <cstring>

namespace bryndle {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Where the text's hyphens stand, after the 4th, 6th, 8th and 10th byte.
bool hyphenAfter(std::size_t byte) { return byte == 3 || byte == 5 || byte == 7 || byte == 9; }

// Upper-case digits give -1 as well, so parse takes just the spelling that appendTo writes.
int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}

}  // namespace

// Overwrites the top four bits of byte 6 and the top two of byte 8, leaving 122 random bits: 0xB7
// in byte 6 becomes 0x47, and 0xF3 in byte 8 becomes 0xB3.
void FileToken::markVersion4() {
  bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40);
  bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80);
}

FileToken FileToken::random() {
  FileToken token;
  std::array<quint32, 4> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  std::memcpy(token.bytes_.data(), words.data(), token.bytes_.size());
  token.markVersion4();
  return token;
}

std::optional<FileToken> FileToken::parse(QStringView text) {
  // 32 digits and 4 hyphens make 36, so with this length checked first no index below can pass the
  // end.
  if (text.size() != kTextLength) return std::nullopt;
  FileToken token;
  qsizetype at = 0;
  for (std::size_t byte = 0; byte < token.bytes_.size(); ++byte) {
    const int high = hexValue(text[at]);
    const int low = hexValue(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    token.bytes_[byte] = static_cast<std::uint8_t>(high * 16 + low);
    at += 2;
    if (hyphenAfter(byte)) {
      if (text[at] != QLatin1Char('-')) return std::nullopt;
      ++at;
    }
  }
  return token;
}

void FileToken::appendTo(QByteArray& out) const {
  std::array<char, kTextLength> text{};
  std::size_t at = 0;
  for (std::size_t byte = 0; byte < bytes_.size(); ++byte) {
    text[at++] = kHexDigits[bytes_[byte] >> 4];
    text[at++] = kHexDigits[bytes_[byte] & 0x0F];
    if (hyphenAfter(byte)) text[at++] = '-';
  }
  out.append(text.data(), kTextLength);
}

QString FileToken::toString() const {
  QByteArray text;
  text.reserve(kTextLength);
  appendTo(text);
  return QString::fromLatin1(text);
}

std::size_t FileToken::hashCode() const {
  std::size_t seed = 0x546f6b65U;
  for (std::uint8_t byte : bytes_) seed = hash_detail::combine(seed, byte);
  return seed;
}

FileToken FileTokenSource::next() {
  // `used_` starts at kBatch, so the first call fills the batch: 256 tokens of 16 bytes, drawn as
  // 1024 words.
  if (used_ == kBatch) {
    static_assert(sizeof(batch_) % sizeof(quint32) == 0);
    std::array<quint32, sizeof(batch_) / sizeof(quint32)> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    std::memcpy(static_cast<void*>(batch_.data()), words.data(), sizeof(batch_));
    used_ = 0;
  }
  FileToken token = batch_[used_++];
  // The batch holds raw random bytes; the version bits are set on the copy handed out.
  token.markVersion4();
  return token;
}

ordered_json bryndleEncodeJson(const FileToken& token) {
  return ordered_json(token.toString().toStdString());
}

FileToken bryndleDecodeJson(const ordered_json& value, const FileToken*) {
  if (!value.is_string()) throw DecodeError("expected text");
  const std::optional<FileToken> token =
      FileToken::parse(QString::fromStdString(value.get_ref<const std::string&>()));
  if (!token) throw DecodeError("not a token");
  return *token;
}

}  // namespace bryndle
