/*
 * Serves a request body out of a shared source while counting the bytes handed over against the
 * announced length. Reads pass through until that count is reached. A problem on the way goes
 * through fail(), which records the reason and closes the source, so later reads and reset() are
 * refused.
 */
#include "common/task/upload_body_device.h"

#include <algorithm>

namespace bryndle {

UploadBodyDevice::UploadBodyDevice(std::shared_ptr<Source> source, qint64 length, QObject* parent)
    : QIODevice(parent), source_(std::move(source)), length_(length) {
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void UploadBodyDevice::fail(const QString& reason) {
  // The first reason recorded in the shared source is kept; later ones change only the error
  // string.
  if (!source_->failure) source_->failure = reason;
  setErrorString(reason);
  source_->stop();
}

bool UploadBodyDevice::reset() {
  QIODevice* device = source_->device.get();
  if (source_->failure || !device || !device->isOpen() || device->isSequential() ||
      !device->seek(0)) {
    return false;
  }
  // Cleared only once the seek has succeeded, so the count keeps matching the source's position.
  delivered_ = 0;
  return true;
}

qint64 UploadBodyDevice::readData(char* data, qint64 maxSize) {
  if (source_->failure) return -1;
  // Everything announced has left; nothing more is ever read from the source.
  if (delivered_ >= length_) return -1;
  QIODevice* device = source_->device.get();
  if (!device || !device->isOpen()) {
    fail(QStringLiteral("The upload was stopped"));
    return -1;
  }
  const qint64 remaining = length_ - delivered_;
  const qint64 got = device->read(data, std::min(maxSize, remaining));
  if (got < 0) {
    fail(QStringLiteral("The file could not be read: ") + device->errorString());
    return -1;
  }
  // A read of size zero may rightly return nothing, so only a non-empty request counts as an early
  // end.
  if (got == 0 && maxSize > 0) {
    fail(QStringLiteral("The file ended after %1 of the %2 bytes announced; it changed while it "
                        "was being sent")
             .arg(delivered_)
             .arg(length_));
    return -1;
  }
  // With 10 bytes announced and 6 delivered, a read of 4 lands here, and one further byte in the
  // source fails the body.
  if (got == remaining) {
    // Before the last announced byte leaves: a file that holds more than announced changed
    // while it was being sent.
    char extra = 0;
    if (device->read(&extra, 1) > 0) {
      fail(QStringLiteral("The file has more bytes than the %1 announced; it changed while it was "
                          "being sent")
               .arg(length_));
      return -1;
    }
  }
  delivered_ += got;
  return got;
}

}  // namespace bryndle
