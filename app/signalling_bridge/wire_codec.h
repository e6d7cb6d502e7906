#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace bryndle::signalling_bridge {

// A buffer from the native library that does not hold what its reader expects.
class WireDecodeError : public std::runtime_error {
 public:
  explicit WireDecodeError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF, no truncated sequence.
bool isValidUtf8(QByteArrayView bytes);

// Appends values in the library's layout: integers in the machine's byte order, counts as
// int32, nothing between values.
class WireWriter {
 public:
  void writeBool(bool value);
  void writeInt32(std::int32_t value);
  void writeInt64(std::int64_t value);
  void writeUint16(std::uint16_t value);
  void writeUint64(std::uint64_t value);
  void writeCount(std::size_t count);
  void writeBytes(QByteArrayView bytes);
  void writeText(const QString& text);
  void writeUuid(const QUuid& uuid);
  void writeTextList(const QStringList& texts);

  const QByteArray& bytes() const { return buffer_; }
  QByteArray take() { return std::move(buffer_); }

 private:
  template <class T>
  void writeRaw(T value);

  QByteArray buffer_;
};

// Reads values in the library's layout; every read that would run past the end, and every
// value outside its kind's range, throws WireDecodeError.
class WireReader {
 public:
  explicit WireReader(QByteArrayView bytes) : bytes_(bytes) {}

  bool readBool();
  std::int32_t readInt32();
  std::int64_t readInt64();
  std::uint16_t readUint16();
  std::uint64_t readUint64();
  // A non-negative int32 count that cannot exceed the bytes left, each item taking at least
  // `minItemSize` bytes.
  std::int32_t readCount(std::size_t minItemSize = 1);
  QByteArray readBytes();
  QString readText();
  QUuid readUuid();
  QStringList readTextList();

  std::size_t remaining() const { return std::size_t(bytes_.size()) - offset_; }
  std::size_t offset() const { return offset_; }
  // Fails when bytes are left over: a longer buffer than the reader knows means the two
  // sides disagree on the layout.
  void expectEnd() const;

 private:
  template <class T>
  T readRaw(const char* what);
  void require(std::size_t count, const char* what) const;

  QByteArrayView bytes_;
  std::size_t offset_ = 0;
};

}  // namespace bryndle::signalling_bridge
