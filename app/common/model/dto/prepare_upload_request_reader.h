#pragma once

#include "common/model/dto/prepare_upload_request_dto.h"

#include <QByteArrayView>

#include <functional>
#include <utility>

namespace bryndle {

// Reading a transfer request's body straight into records, one file at a time, instead of
// parsing the whole text into a tree first: the tree of a request offering 100,000 files took
// about ten times the body's size. The results and the errors are those of
// fromJson<PrepareUploadRequestDto>(parseJson(text)) for the body read as UTF-8 (invalid
// sequences replaced); failures throw DecodeError.

namespace detail {

// Where the reader puts each file of `files` as it is read, under its key there.
class TransferFileSink {
 public:
  virtual ~TransferFileSink() = default;
  virtual void clear() = 0;
  // A new key goes last; a repeated key keeps its place and takes the new file.
  virtual void put(const QString& key, FileDto file) = 0;
  // A file that could not be read holds its key's place until the reader fails.
  virtual void putFailed(const QString& key) = 0;
  // The keys in order, until visit answers false.
  virtual void forEachKey(const std::function<bool(const QString&)>& visit) const = 0;
};

// Reads the body into the sink and answers the sender's description.
InfoRegisterDto readTransferRequestInto(QByteArrayView body, TransferFileSink& files);

}  // namespace detail

template <class V>
struct TransferRequest {
  InfoRegisterDto info{};
  OrderedMap<QString, V> files{};  // keyed as in the request
};

// The request with each file made into a V by make(FileDto) as it is read, so that nothing
// holds the files twice.
template <class V, class Make>
TransferRequest<V> readTransferRequest(QByteArrayView body, Make make) {
  class Sink : public detail::TransferFileSink {
   public:
    explicit Sink(Make make) : make_(std::move(make)) {}
    void clear() override { files.clear(); }
    void put(const QString& key, FileDto file) override {
      files.insertOrAssign(key, make_(std::move(file)));
    }
    void putFailed(const QString& key) override { files.insertOrAssign(key, V{}); }
    void forEachKey(const std::function<bool(const QString&)>& visit) const override {
      for (const auto& entry : files) {
        if (!visit(entry.first)) return;
      }
    }
    OrderedMap<QString, V> files;

   private:
    Make make_;
  };
  Sink sink(std::move(make));
  TransferRequest<V> request;
  request.info = detail::readTransferRequestInto(body, sink);
  request.files = std::move(sink.files);
  return request;
}

PrepareUploadRequestDto readPrepareUploadRequest(QByteArrayView body);

}  // namespace bryndle
