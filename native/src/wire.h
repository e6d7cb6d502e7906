/*
 * Writer appends values to a growing byte buffer, and Reader takes them back in the same order
 * from memory it does not own. The bytes carry no field names or types, so both sides must agree
 * on the sequence of calls. Reader checks each length against what is left and reports bad input
 * by throwing DecodeError.
 */
#pragma once

// The stand-in's own reader and writer of the binding's layout: integers in the machine's
// byte order, int32 counts, optionals as a presence byte. Kept apart from the application's
// codec on purpose, so that the two sides check each other.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bryndle_native {

using Bytes = std::vector<std::uint8_t>;
using Uuid = std::array<std::uint8_t, 16>;

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool validUtf8(const std::string& text);

class Writer {
 public:
  void u8(std::uint8_t v) { bytes_.push_back(v); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  void i32(std::int32_t v) { raw(v); }
  void i64(std::int64_t v) { raw(v); }
  void u16(std::uint16_t v) { raw(v); }
  void u64(std::uint64_t v) { raw(v); }
  // The count comes first, then the bytes: "ab" takes six bytes, four for the count and two for
  // the text.
  void byteList(const std::uint8_t* data, std::size_t size) {
    i32(std::int32_t(size));
    bytes_.insert(bytes_.end(), data, data + size);
  }
  void text(const std::string& v) {
    byteList(reinterpret_cast<const std::uint8_t*>(v.data()), v.size());
  }
  // Carries a count of 16 like other byte lists, so a UUID takes 20 bytes.
  void uuid(const Uuid& v) { byteList(v.data(), v.size()); }
  void optionalText(const std::optional<std::string>& v) {
    boolean(v.has_value());
    if (v) text(*v);
  }
  void append(const Bytes& more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }

  const Bytes& bytes() const { return bytes_; }

 private:
  template <class T>
  void raw(T v) {
    std::uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    bytes_.insert(bytes_.end(), b, b + sizeof(T));
  }
  Bytes bytes_;
};

// The memory behind data must outlive the reader. at_ never passes size_, which keeps the
// subtraction size_ - at_ from wrapping round.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool boolean() {
    const auto b = raw<std::uint8_t>();
    if (b > 1) throw DecodeError("bad boolean");
    return b == 1;
  }
  std::int32_t i32() { return raw<std::int32_t>(); }
  std::int64_t i64() { return raw<std::int64_t>(); }
  std::uint64_t u64() { return raw<std::uint64_t>(); }
  std::int32_t count() {
    const auto n = i32();
    // The negative test comes first, as the cast would turn -1 into a huge number.
    if (n < 0 || std::size_t(n) > size_ - at_) throw DecodeError("bad count");
    return n;
  }
  std::string text() {
    const auto n = std::size_t(count());
    std::string v(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    if (!validUtf8(v)) throw DecodeError("malformed UTF-8");
    return v;
  }
  Uuid uuid() {
    const auto n = std::size_t(count());
    if (n < 16) throw DecodeError("short UUID");
    Uuid v;
    std::memcpy(v.data(), data_ + at_, 16);
    at_ += n;
    return v;
  }
  std::optional<std::string> optionalText() {
    if (!boolean()) return std::nullopt;
    return text();
  }
  std::vector<std::string> textList() {
    // Here the count is of strings, not bytes. Each takes at least four bytes, so the check in
    // count() is loose but still bounds the loop.
    const auto n = count();
    std::vector<std::string> v;
    for (std::int32_t i = 0; i < n; ++i) v.push_back(text());
    return v;
  }
  // Called after the last field, so that arguments longer than expected are refused.
  void end() const {
    if (at_ != size_) throw DecodeError("trailing bytes");
  }

 private:
  template <class T>
  T raw() {
    if (size_ - at_ < sizeof(T)) throw DecodeError("truncated arguments");
    T v;
    // memcpy is used because the value may lie at an unaligned address.
    std::memcpy(&v, data_ + at_, sizeof(T));
    at_ += sizeof(T);
    return v;
  }
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace bryndle_native
