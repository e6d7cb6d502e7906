#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace bryndle {

// The head of one request, as it came in; names of header fields are in lower case.
struct RequestHead {
  QString method;
  QByteArray target;
  QList<std::pair<QByteArray, QByteArray>> fields;
  unsigned version = 11;  // 10 for HTTP/1.0, 11 for HTTP/1.1
  bool keepAlive = true;
  bool chunked = false;
  std::optional<std::uint64_t> contentLength;
  bool expectContinue = false;

  std::optional<QByteArray> field(const QByteArray& lowerCaseName) const;
};

// One request's incremental parser (Beast's, fed with whatever bytes arrived). The header is
// parsed first and the parser stops there; body bytes are parsed only when asked for, so the
// caller decides how fast a body is read. A new request needs a new parser.
class RequestParser {
 public:
  // unknownTransferCoding: a Transfer-Encoding other than "chunked" alone (the only coding
  // read here), which would leave the body's end to a guess.
  enum class Failure { badRequest, headerTooLarge, unknownTransferCoding };

  RequestParser();
  ~RequestParser();
  RequestParser(const RequestParser&) = delete;
  RequestParser& operator=(const RequestParser&) = delete;

  // Parses the header from `data`; answers how many bytes it used. Call again with those
  // bytes removed and more appended until headerDone() or failure().
  std::size_t feedHeader(const char* data, std::size_t size);
  // Parses body bytes into the pending body; answers how many bytes it used.
  std::size_t feedBody(const char* data, std::size_t size);
  // The same from the front of `bytes`, removing what it used: a body framed by its length
  // that `bytes` holds the next part of, whole, becomes the pending body without a copy when
  // none is pending.
  std::size_t feedBody(QByteArray& bytes);

  bool headerDone() const;
  // The whole request, body included, has been parsed.
  bool done() const;
  const std::optional<Failure>& failure() const { return failure_; }

  // Valid once headerDone().
  const RequestHead& head() const { return head_; }

  // Body bytes parsed so far and not yet taken.
  QByteArray takeBody();
  qint64 pendingBodySize() const { return pendingBody_.size(); }

 private:
  struct Impl;
  std::size_t feed(const char* data, std::size_t size);

  std::unique_ptr<Impl> impl_;
  QByteArray pendingBody_;
  // The bytes still to come of a body framed by its length (or of none), counted here once
  // the header is in; a chunked body goes through Beast's parser.
  std::optional<std::uint64_t> plainBodyLeft_;
  RequestHead head_;
  std::optional<Failure> failure_;
};

}  // namespace bryndle
