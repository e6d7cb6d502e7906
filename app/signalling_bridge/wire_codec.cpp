/*
 * Writes and reads the primitive values of the wire format and checks input as it goes. The writer
 * appends to one buffer; the reader moves an offset over a view of bytes, and its fixed-size reads
 * pass through readRaw(), which checks the length first. Variable-length values are an int32 count
 * and then the content, so text, byte lists and UUIDs share writeBytes() and readBytes(). Numbers
 * are copied in the machine's own byte order, so both ends must run on the same kind of machine.
 */
#include "signalling_bridge/wire_codec.h"

#include <cstring>
#include <limits>

namespace bryndle::signalling_bridge {

// Strict check, one sequence at a time. E2 82 AC is a three-byte lead with payload 2, which grows
// to 0x82 and then 0x20AC; that is above the minimum 0x800, so it passes.
bool isValidUtf8(QByteArrayView bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = std::size_t(bytes.size());
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = data[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    std::uint32_t codePoint;
    std::uint32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
      // `minimum` is the smallest code point that needs this length; anything lower is an overlong
      // form.
      length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
      // A continuation byte in lead position, or a lead of F8 and above.
      return false;
    }
    // i is below size here, so the subtraction cannot wrap, and the loop below stays inside the
    // buffer.
    if (size - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = data[i + k];
      if ((next & 0xC0) != 0x80) return false;
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // C0 80 decodes to 0, below 0x80, and is refused. F5 passes the lead test but gives at least
    // 0x140000, which is over the Unicode limit.
    if (codePoint < minimum || codePoint > 0x10FFFF) return false;
    // Surrogates belong to UTF-16 and are not valid in UTF-8.
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return false;
    i += length;
  }
  return true;
}

template <class T>
void WireWriter::writeRaw(T value) {
  char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  buffer_.append(raw, qsizetype(sizeof(T)));
}

void WireWriter::writeBool(bool value) { buffer_.append(char(value ? 1 : 0)); }
void WireWriter::writeInt32(std::int32_t value) { writeRaw(value); }
void WireWriter::writeInt64(std::int64_t value) { writeRaw(value); }
void WireWriter::writeUint16(std::uint16_t value) { writeRaw(value); }
void WireWriter::writeUint64(std::uint64_t value) { writeRaw(value); }

void WireWriter::writeCount(std::size_t count) {
  // The cast below would turn a larger count negative, which a reader refuses. Throwing here
  // leaves the count unwritten.
  if (count > std::size_t(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("too many items for the native library's int32 count");
  }
  writeInt32(std::int32_t(count));
}

void WireWriter::writeBytes(QByteArrayView bytes) {
  writeCount(std::size_t(bytes.size()));
  buffer_.append(bytes.data(), bytes.size());
}

// The count is in UTF-8 bytes, not characters: "é" writes 2 and then C3 A9.
void WireWriter::writeText(const QString& text) { writeBytes(text.toUtf8()); }

// A UUID carries a count although its length is fixed: 4 bytes of count and 16 of content.
void WireWriter::writeUuid(const QUuid& uuid) { writeBytes(uuid.toRfc4122()); }

void WireWriter::writeTextList(const QStringList& texts) {
  writeCount(std::size_t(texts.size()));
  for (const auto& text : texts) writeText(text);
}

void WireReader::require(std::size_t count, const char* what) const {
  if (remaining() < count) {
    throw WireDecodeError(
        QStringLiteral("Truncated buffer: %1 needs %2 bytes at offset %3, %4 left")
            .arg(QLatin1String(what))
            .arg(count)
            .arg(offset_)
            .arg(remaining()));
  }
}

template <class T>
T WireReader::readRaw(const char* what) {
  // Has to come before the copy, which checks nothing itself. On failure the offset has not moved.
  require(sizeof(T), what);
  T value;
  // memcpy because the value may sit at an unaligned address.
  std::memcpy(&value, bytes_.data() + offset_, sizeof(T));
  offset_ += sizeof(T);
  return value;
}

bool WireReader::readBool() {
  const auto byte = readRaw<std::uint8_t>("a boolean");
  if (byte > 1) {
    // The offset has already passed the byte, hence the minus one.
    throw WireDecodeError(
        QStringLiteral("Invalid boolean byte %1 at offset %2").arg(byte).arg(offset_ - 1));
  }
  return byte == 1;
}

std::int32_t WireReader::readInt32() { return readRaw<std::int32_t>("an int32"); }
std::int64_t WireReader::readInt64() { return readRaw<std::int64_t>("an int64"); }
std::uint16_t WireReader::readUint16() {
  return readRaw<std::uint16_t>("an unsigned 16-bit value");
}
std::uint64_t WireReader::readUint64() {
  return readRaw<std::uint64_t>("an unsigned 64-bit value");
}

std::int32_t WireReader::readCount(std::size_t minItemSize) {
  const std::size_t at = offset_;
  const std::int32_t count = readRaw<std::int32_t>("a count");
  if (count < 0) {
    throw WireDecodeError(QStringLiteral("Negative count %1 at offset %2").arg(count).arg(at));
  }
  // Refuses an impossible count before any item is read. With minItemSize 4 and 12 bytes left, 3
  // passes and 4 throws, since 16 is more than 12.
  if (std::size_t(count) * minItemSize > remaining()) {
    throw WireDecodeError(
        QStringLiteral("Truncated buffer: count %1 at offset %2 exceeds the %3 bytes left")
            .arg(count)
            .arg(at)
            .arg(remaining()));
  }
  return count;
}

QByteArray WireReader::readBytes() {
  const auto count = std::size_t(readCount());
  // This constructor copies, so the result does not depend on the reader's buffer.
  QByteArray bytes(bytes_.data() + offset_, qsizetype(count));
  offset_ += count;
  return bytes;
}

QString WireReader::readText() {
  const std::size_t at = offset_;
  const QByteArray bytes = readBytes();
  // fromUtf8() would replace malformed bytes without reporting them, so they are refused first.
  if (!isValidUtf8(bytes)) {
    throw WireDecodeError(QStringLiteral("Malformed UTF-8 in the text at offset %1").arg(at));
  }
  return QString::fromUtf8(bytes);
}

QUuid WireReader::readUuid() {
  const std::size_t at = offset_;
  const QByteArray bytes = readBytes();
  if (bytes.size() < 16) {
    throw WireDecodeError(
        QStringLiteral("A UUID at offset %1 has %2 bytes, not 16").arg(at).arg(bytes.size()));
  }
  return QUuid::fromRfc4122(QByteArrayView(bytes).first(16));
}

QStringList WireReader::readTextList() {
  // Even an empty text takes the four bytes of its own count.
  const auto count = readCount(4);
  QStringList texts;
  for (std::int32_t i = 0; i < count; ++i) texts.push_back(readText());
  return texts;
}

void WireReader::expectEnd() const {
  if (remaining() != 0) {
    throw WireDecodeError(QStringLiteral("%1 unexpected bytes after the value at offset %2")
                              .arg(remaining())
                              .arg(offset_));
  }
}

}  // namespace bryndle::signalling_bridge
