#include "common/task/upload_body_device.h"

#include <algorithm>
#include <cstring>

namespace bryndle {

UploadBodyDevice::UploadBodyDevice(std::shared_ptr<Source> source, qint64 length, QObject* parent)
    : QIODevice(parent), source_(std::move(source)), length_(length) {
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 UploadBodyDevice::bytesAvailable() const {
  return static_cast<qint64>(buffer_.size()) - bufferPosition_ + QIODevice::bytesAvailable();
}

void UploadBodyDevice::fail(const QString& reason) {
  if (!source_->failure) source_->failure = reason;
  setErrorString(reason);
  source_->stop();
}

bool UploadBodyDevice::refill() {
  buffer_.clear();
  bufferPosition_ = 0;
  QIODevice* device = source_->device.get();
  if (source_->failure) return false;
  if (!device || !device->isOpen()) {
    fail(QStringLiteral("The upload was stopped"));
    return false;
  }
  const qint64 remaining = length_ - delivered_;
  // One byte more than the rest shows whether the source holds more than announced, before
  // the last announced byte leaves.
  const qint64 wanted = std::min(kChunkSize, remaining + 1);
  buffer_.resize(static_cast<qsizetype>(wanted));
  qint64 got = device->read(buffer_.data(), wanted);
  if (got < 0) {
    fail(QStringLiteral("The file could not be read: ") + device->errorString());
    return false;
  }
  if (got == remaining) {
    // A short read may be the end of the file, or just a short read: look once more.
    char extra = 0;
    const qint64 more = device->read(&extra, 1);
    if (more > 0) {
      buffer_.resize(static_cast<qsizetype>(got));
      buffer_.append(extra);
      got += 1;
    }
  }
  if (got > remaining) {
    fail(QStringLiteral("The file has more bytes than the %1 announced; it changed while it was "
                        "being sent")
             .arg(length_));
    return false;
  }
  if (got == 0) {
    fail(QStringLiteral("The file ended after %1 of the %2 bytes announced; it changed while it "
                        "was being sent")
             .arg(delivered_)
             .arg(length_));
    return false;
  }
  buffer_.resize(static_cast<qsizetype>(got));
  return true;
}

qint64 UploadBodyDevice::readData(char* data, qint64 maxSize) {
  if (source_->failure) return -1;
  if (delivered_ >= length_) {
    // Everything announced has left; nothing more is ever read from the source.
    return -1;
  }
  if (bufferPosition_ >= buffer_.size() && !refill()) return -1;
  const qint64 count = std::min<qint64>(maxSize, buffer_.size() - bufferPosition_);
  std::memcpy(data, buffer_.constData() + bufferPosition_, static_cast<size_t>(count));
  bufferPosition_ += count;
  delivered_ += count;
  return count;
}

}  // namespace bryndle
