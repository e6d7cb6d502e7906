#include "provider/network/server/request_parser.h"

#include <algorithm>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include "provider/network/server/http_limits.h"

namespace bryndle {

namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {

// A Beast body that appends every parsed body byte (chunked framing already removed) to a
// buffer the parser's owner drains; nothing is kept in the message itself.
struct SinkBody {
  struct value_type {
    QByteArray* target = nullptr;
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
      std::size_t total = 0;
      for (const auto buffer : beast::buffers_range_ref(buffers)) {
        body_.target->append(static_cast<const char*>(buffer.data()),
                             static_cast<qsizetype>(buffer.size()));
        total += buffer.size();
      }
      ec = {};
      return total;
    }

    void finish(beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

// A Transfer-Encoding value this server reads: the chunked coding and nothing else. Anything
// else ("gzip, chunked", "chunked, gzip", "xchunked") is refused whatever else the header says,
// rather than read by a Content-Length beside it or taken as no body at all.
bool isChunkedAlone(QByteArrayView value) {
  return value.trimmed().compare("chunked", Qt::CaseInsensitive) == 0;
}

// The value of the header field that starts `line` (up to its line end), when it is named
// Transfer-Encoding.
std::optional<QByteArrayView> transferEncodingAt(QByteArrayView line) {
  const qsizetype end = line.indexOf("\r\n");
  if (end >= 0) line = line.first(end);
  const qsizetype colon = line.indexOf(':');
  if (colon < 0 || line.first(colon).compare("transfer-encoding", Qt::CaseInsensitive) != 0)
    return std::nullopt;
  return line.sliced(colon + 1);
}

}  // namespace

struct RequestParser::Impl {
  http::request_parser<SinkBody> parser;
};

std::optional<QByteArray> RequestHead::field(const QByteArray& lowerCaseName) const {
  for (const auto& [name, value] : fields) {
    if (name == lowerCaseName) return value;
  }
  return std::nullopt;
}

RequestParser::RequestParser() : impl_(std::make_unique<Impl>()) {
  impl_->parser.header_limit(http_limits::kMaxHeaderBytes);
  // Bodies are capped by their readers: uploads are unbounded, JSON routes have their cap.
  impl_->parser.body_limit(boost::none);
  impl_->parser.eager(false);
  impl_->parser.get().body().target = &pendingBody_;
}

RequestParser::~RequestParser() = default;

std::size_t RequestParser::feed(const char* data, std::size_t size) {
  if (failure_ || size == 0) return 0;
  beast::error_code ec;
  const std::size_t used = impl_->parser.put(boost::asio::const_buffer(data, size), ec);
  if (ec == http::error::need_more) return used;
  if (ec == http::error::header_limit) {
    failure_ = Failure::headerTooLarge;
  } else if (ec == http::error::bad_transfer_encoding) {
    // A Transfer-Encoding after a Content-Length, or a second one after "chunked". The parser
    // stopped at the start of that field: an unknown coding there is refused as such.
    const auto value = transferEncodingAt(QByteArrayView(data + used, size - used));
    failure_ =
        value && !isChunkedAlone(*value) ? Failure::unknownTransferCoding : Failure::badRequest;
  } else if (ec) {
    failure_ = Failure::badRequest;
  }
  return used;
}

std::size_t RequestParser::feedHeader(const char* data, std::size_t size) {
  if (headerDone()) return 0;
  std::size_t used = 0;
  // Beast may stop after the request line or a field; go on while it makes progress.
  while (used < size && !headerDone() && !failure_) {
    const std::size_t step = feed(data + used, size - used);
    if (step == 0) break;
    used += step;
  }
  if (!headerDone() || failure_) return used;

  const auto& message = impl_->parser.get();
  head_.method = QString::fromLatin1(message.method_string().data(),
                                     static_cast<qsizetype>(message.method_string().size()));
  head_.target =
      QByteArray(message.target().data(), static_cast<qsizetype>(message.target().size()));
  head_.version = message.version();
  head_.keepAlive = impl_->parser.keep_alive();
  head_.chunked = impl_->parser.chunked();
  if (const auto length = impl_->parser.content_length()) head_.contentLength = *length;
  for (const auto& field : message) {
    head_.fields.append(
        {QByteArray(field.name_string().data(), static_cast<qsizetype>(field.name_string().size()))
             .toLower(),
         QByteArray(field.value().data(), static_cast<qsizetype>(field.value().size()))});
  }
  for (const auto& [name, value] : std::as_const(head_.fields)) {
    if (name == "transfer-encoding" && !isChunkedAlone(value)) {
      failure_ = Failure::unknownTransferCoding;
      return used;
    }
  }
  const auto expect = head_.field(QByteArrayLiteral("expect"));
  head_.expectContinue = head_.version >= 11 && expect && expect->toLower() == "100-continue";
  if (head_.chunked) {
    impl_->parser.eager(true);
  } else {
    // A request's body is as long as it says, or there is none.
    plainBodyLeft_ = head_.contentLength.value_or(0);
  }
  return used;
}

std::size_t RequestParser::feedBody(const char* data, std::size_t size) {
  if (!headerDone() || done()) return 0;
  if (plainBodyLeft_) {
    const std::size_t used =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, *plainBodyLeft_));
    pendingBody_.append(data, static_cast<qsizetype>(used));
    *plainBodyLeft_ -= used;
    return used;
  }
  std::size_t used = 0;
  while (used < size && !done() && !failure_) {
    const std::size_t step = feed(data + used, size - used);
    if (step == 0) break;
    used += step;
  }
  return used;
}

std::size_t RequestParser::feedBody(QByteArray& bytes) {
  if (plainBodyLeft_ && !failure_ && pendingBody_.isEmpty() && !bytes.isEmpty() &&
      static_cast<std::uint64_t>(bytes.size()) <= *plainBodyLeft_) {
    const auto used = static_cast<std::size_t>(bytes.size());
    *plainBodyLeft_ -= used;
    pendingBody_ = std::exchange(bytes, QByteArray());
    return used;
  }
  const std::size_t used = feedBody(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  bytes.remove(0, static_cast<qsizetype>(used));
  return used;
}

bool RequestParser::headerDone() const { return !failure_ && impl_->parser.is_header_done(); }

bool RequestParser::done() const {
  return plainBodyLeft_ ? *plainBodyLeft_ == 0 : impl_->parser.is_done();
}

QByteArray RequestParser::takeBody() { return std::exchange(pendingBody_, QByteArray()); }

}  // namespace bryndle
