#include "util/native/file_writer.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace bryndle {

FileWriter::CreateResult LocalFileWriter::createNew(const QString& path) {
  file_.setFileName(path);
  // NewOnly creates exclusively (O_EXCL): two uploads of one name can never share a file,
  // and a link planted at the path is never followed.
  if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    created_ = true;
    return CreateResult::created;
  }
  const QFileInfo existing(path);
  return existing.exists() || existing.isSymLink() ? CreateResult::exists : CreateResult::failed;
}

bool LocalFileWriter::write(const QByteArray& data) {
  // A write that fills the disk ends short without an error; the next one tells why.
  qint64 done = 0;
  while (done < data.size()) {
    const qint64 written = file_.write(data.constData() + done, data.size() - done);
    if (written <= 0) return false;
    done += written;
  }
  return true;
}

bool LocalFileWriter::flush() { return file_.flush(); }

#ifdef Q_OS_UNIX
namespace {
timespec fileTimeSpec(const std::optional<QDateTime>& time) {
  timespec spec{};
  if (!time) {
    spec.tv_nsec = UTIME_OMIT;
    return spec;
  }
  const qint64 ms = time->toMSecsSinceEpoch();
  // Rounded down, also before 1970: -1.5 s is -2 s and 500 ms.
  const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  spec.tv_sec = static_cast<time_t>(seconds);
  spec.tv_nsec = static_cast<long>((ms - seconds * 1000) * 1000000);
  return spec;
}
}  // namespace
#endif

bool LocalFileWriter::setFileTimes(const std::optional<QDateTime>& modified,
                                   const std::optional<QDateTime>& accessed) {
#ifdef Q_OS_UNIX
  // Both times in one call.
  if (file_.isOpen() && (modified || accessed)) {
    const timespec times[2] = {fileTimeSpec(accessed), fileTimeSpec(modified)};
    return ::futimens(file_.handle(), times) == 0;
  }
#endif
  bool ok = true;
  if (modified) ok = file_.setFileTime(*modified, QFileDevice::FileModificationTime) && ok;
  if (accessed) ok = file_.setFileTime(*accessed, QFileDevice::FileAccessTime) && ok;
  return ok;
}

bool LocalFileWriter::close() {
  if (!file_.isOpen()) return true;
  // A failed time stamp must not make the close look failed.
  file_.unsetError();
  file_.close();
  return file_.error() == QFileDevice::NoError;
}

bool LocalFileWriter::remove() {
  // Only ever the file this writer made: the path may be another upload's when creating failed.
  return created_ && file_.remove();
}

QString LocalFileWriter::errorString() const { return file_.errorString(); }

}  // namespace bryndle
