#include "common/model/dto/prepare_upload_request_reader.h"

#include "core/json_tree_builder.h"

#include <QHash>
#include <QString>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace bryndle {

namespace {

using json_detail::TreeBuilder;

// Follows the parser's events through the request: the sender's `info` and each value of
// `files` are built as small trees and decoded by the records' own readers as they end; every
// other member is only followed to its end. Errors of the records wait for the end of the
// text, so that a text that is not JSON fails as such, and are then thrown in the order in
// which decoding the whole tree would meet them.
class RequestReader : public nlohmann::json_sax<ordered_json> {
 public:
  explicit RequestReader(detail::TransferFileSink& files) : decodedFiles_(files) {}
  InfoRegisterDto finish();

  bool null() override {
    return scalar([](TreeBuilder& b) { return b.null(); }, true);
  }
  bool boolean(bool value) override {
    return scalar([value](TreeBuilder& b) { return b.boolean(value); });
  }
  bool number_integer(number_integer_t value) override {
    return scalar([value](TreeBuilder& b) { return b.number_integer(value); });
  }
  bool number_unsigned(number_unsigned_t value) override {
    return scalar([value](TreeBuilder& b) { return b.number_unsigned(value); });
  }
  bool number_float(number_float_t value, const string_t& text) override {
    if (!std::isfinite(value)) throw DecodeError("number out of range");
    return scalar([value, &text](TreeBuilder& b) { return b.number_float(value, text); });
  }
  bool string(string_t& value) override {
    return scalar([&value](TreeBuilder& b) { return b.string(value); });
  }
  bool binary(binary_t&) override { throw DecodeError("not valid JSON"); }

  bool start_object(std::size_t size) override;
  bool key(string_t& key) override;
  bool end_object() override { return close(true); }
  bool start_array(std::size_t size) override;
  bool end_array() override { return close(false); }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    throw DecodeError("not valid JSON (at byte " + std::to_string(position) + ")");
  }

 private:
  enum class Member { info, files, other };
  enum class Files { absent, null, object, other };
  // A value being built: it began when `depth_` was `level`.
  struct Capture {
    Capture(std::size_t at, bool isFile)
        : builder(std::numeric_limits<std::size_t>::max()), level(at), file(isFile) {}
    TreeBuilder builder;
    std::size_t level;
    bool file;
  };

  template <class Put>
  bool scalar(Put put, bool isNull = false);
  // A container opens where a value is due: decides what becomes of it.
  void open(bool object);
  bool close(bool object);
  void begin(bool file);
  void captured();
  void resetFiles(Files kind);

  std::size_t depth_ = 0;
  std::optional<bool> rootIsObject_;
  bool rootIsNull_ = false;
  Member member_ = Member::other;
  std::optional<Capture> capture_;
  // A container of no interest, followed until the depth falls back to this level.
  std::optional<std::size_t> skipTo_;

  std::optional<ordered_json> info_;
  Files files_ = Files::absent;
  detail::TransferFileSink& decodedFiles_;
  QString fileKey_;
  QHash<QString, DecodeError> fileErrors_;
};

template <class Put>
bool RequestReader::scalar(Put put, bool isNull) {
  if (capture_) {
    put(capture_->builder);  // inside the captured container
    return true;
  }
  if (skipTo_) return true;
  if (depth_ == 0) {
    rootIsObject_ = false;
    rootIsNull_ = isNull;
  } else if (depth_ == 1 && member_ == Member::info) {
    begin(false);
    put(capture_->builder);
    captured();
  } else if (depth_ == 1 && member_ == Member::files) {
    resetFiles(isNull ? Files::null : Files::other);
  } else if (depth_ == 2 && member_ == Member::files) {
    begin(true);
    put(capture_->builder);
    captured();
  }
  return true;
}

void RequestReader::open(bool object) {
  if (depth_ == 0) {
    rootIsObject_ = object;
    if (!object) skipTo_ = 0;
  } else if (depth_ == 1 && member_ == Member::info) {
    begin(false);
  } else if (depth_ == 1 && member_ == Member::files) {
    resetFiles(object ? Files::object : Files::other);
    if (!object) skipTo_ = 1;
  } else if (depth_ == 2 && member_ == Member::files) {
    begin(true);
  } else {
    skipTo_ = depth_;
  }
}

bool RequestReader::start_object(std::size_t size) {
  if (depth_ >= kMaxJsonDepth) throw DecodeError("nested too deeply");
  if (capture_) {
    capture_->builder.start_object(size);
  } else if (!skipTo_) {
    open(true);
    if (capture_) capture_->builder.start_object(size);
  }
  ++depth_;
  return true;
}

bool RequestReader::start_array(std::size_t size) {
  if (depth_ >= kMaxJsonDepth) throw DecodeError("nested too deeply");
  if (capture_) {
    capture_->builder.start_array(size);
  } else if (!skipTo_) {
    open(false);
    if (capture_) capture_->builder.start_array(size);
  }
  ++depth_;
  return true;
}

bool RequestReader::key(string_t& key) {
  if (capture_) return capture_->builder.key(key);
  if (skipTo_) return true;
  if (depth_ == 1) {
    member_ = key == "info" ? Member::info : key == "files" ? Member::files : Member::other;
  } else if (depth_ == 2 && member_ == Member::files) {
    fileKey_ = QString::fromStdString(key);
  }
  return true;
}

bool RequestReader::close(bool object) {
  --depth_;
  if (capture_) {
    if (object) {
      capture_->builder.end_object();
    } else {
      capture_->builder.end_array();
    }
    if (depth_ == capture_->level) captured();
  } else if (skipTo_ && depth_ == *skipTo_) {
    skipTo_.reset();
  }
  return true;
}

void RequestReader::begin(bool file) { capture_.emplace(depth_, file); }

void RequestReader::captured() {
  ordered_json value = capture_->builder.take();
  const bool file = capture_->file;
  capture_.reset();
  if (!file) {
    info_ = std::move(value);
    return;
  }
  // A repeated file id: the last value wins, in the first one's place.
  try {
    FileDto decoded = bryndleDecodeJson(value, static_cast<const FileDto*>(nullptr));
    // The key and the id are one text between real peers: kept once, shared.
    if (decoded.id == fileKey_) decoded.id = fileKey_;
    fileErrors_.remove(fileKey_);
    decodedFiles_.put(fileKey_, std::move(decoded));
  } catch (const DecodeError& error) {
    fileErrors_.insert(fileKey_, error);
    decodedFiles_.putFailed(fileKey_);
  }
}

void RequestReader::resetFiles(Files kind) {
  files_ = kind;
  decodedFiles_.clear();
  fileErrors_.clear();
}

InfoRegisterDto RequestReader::finish() {
  const std::string_view record = recordName<PrepareUploadRequestDto>();
  // As the tree's reader: a null is no value at all, anything else not a record.
  if (rootIsNull_) throw DecodeError("missing");
  if (!rootIsObject_.value_or(false)) throw DecodeError("expected an object").within(record);
  InfoRegisterDto info;
  try {
    if (!info_ || info_->is_null()) throw DecodeError("missing");
    info = fromJson<InfoRegisterDto>(*info_);
  } catch (const DecodeError& error) {
    throw error.within("info").within(record);
  }
  try {
    if (files_ == Files::absent || files_ == Files::null) throw DecodeError("missing");
    if (files_ == Files::other) throw DecodeError("expected an object");
    if (!fileErrors_.isEmpty()) {
      std::size_t index = 0;
      std::optional<DecodeError> first;
      decodedFiles_.forEachKey([&](const QString& key) {
        if (const auto found = fileErrors_.constFind(key); found != fileErrors_.cend()) {
          first = found->within("[" + std::to_string(index) + "]");
          return false;
        }
        ++index;
        return true;
      });
      if (first) throw *first;
    }
  } catch (const DecodeError& error) {
    throw error.within("files").within(record);
  }
  return info;
}

InfoRegisterDto readText(std::string_view text, detail::TransferFileSink& files) {
  if (text.size() > kMaxJsonBytes) throw DecodeError("too large");
  RequestReader reader(files);
  ordered_json::sax_parse(text.begin(), text.end(), &reader);
  return reader.finish();
}

}  // namespace

namespace detail {

InfoRegisterDto readTransferRequestInto(QByteArrayView body, TransferFileSink& files) {
  if (body.isValidUtf8()) {
    // Without its byte order mark, as reading the text as UTF-8 leaves it, so that an error
    // names the same place.
    if (body.startsWith("\xef\xbb\xbf")) body = body.sliced(3);
    return readText(std::string_view(body.data(), body.size()), files);
  }
  // Broken sequences read as U+FFFD, as everywhere a peer's text is read.
  return readText(QString::fromUtf8(body).toStdString(), files);
}

}  // namespace detail

PrepareUploadRequestDto readPrepareUploadRequest(QByteArrayView body) {
  TransferRequest<FileDto> request =
      readTransferRequest<FileDto>(body, [](FileDto file) { return file; });
  return PrepareUploadRequestDto{.info = std::move(request.info),
                                 .files = std::move(request.files)};
}

}  // namespace bryndle
