#include "util/native/file_writer.h"

#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <sys/vfs.h>
#endif
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace bryndle {

bool isOnLocalDisk(const QString& folder) {
#ifdef Q_OS_LINUX
  struct statfs info {};
  if (::statfs(QFile::encodeName(folder).constData(), &info) != 0) return false;
  // The kinds a desktop's own disks and memory use; anything else counts as slow.
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // XFS
    case 0x9123683EUL:  // Btrfs
    case 0xF2F52010UL:  // F2FS
    case 0x2FC12FC1UL:  // ZFS
    case 0xCA451A4EUL:  // bcachefs
    case 0x01021994UL:  // tmpfs
    case 0x794C7630UL:  // overlayfs
      return true;
    default:
      return false;
  }
#else
  Q_UNUSED(folder)
  return false;
#endif
}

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

LocalFileWriter::~LocalFileWriter() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

FileWriter::CreateResult LocalFileWriter::createNew(const QString& path) {
  path_ = path;
  // O_EXCL: two uploads of one name can never share a file, and a link planted at the path is
  // never followed (it counts as taken, dangling or not).
  const QByteArray encoded = QFile::encodeName(path);
  do {
    descriptor_ = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (descriptor_ < 0 && errno == EINTR);
  if (descriptor_ >= 0) {
    created_ = true;
    return CreateResult::created;
  }
  if (errno == EEXIST) return CreateResult::exists;
  error_ = qt_error_string(errno);
  return CreateResult::failed;
}

bool LocalFileWriter::write(const QByteArray& data) {
  // A write that fills the disk ends short without an error; the next one tells why.
  qint64 done = 0;
  while (done < data.size()) {
    const ssize_t written =
        ::write(descriptor_, data.constData() + done, static_cast<size_t>(data.size() - done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error_ = written < 0 ? qt_error_string(errno) : qt_error_string(ENOSPC);
      return false;
    }
    done += written;
  }
  return true;
}

// Nothing is held back here: every write went to the system at once.
bool LocalFileWriter::flush() { return descriptor_ >= 0; }

bool LocalFileWriter::setFileTimes(const std::optional<QDateTime>& modified,
                                   const std::optional<QDateTime>& accessed) {
  if (!modified && !accessed) return true;
  // Both times in one call.
  const timespec times[2] = {fileTimeSpec(accessed), fileTimeSpec(modified)};
  if (descriptor_ >= 0 && ::futimens(descriptor_, times) == 0) return true;
  error_ = qt_error_string(descriptor_ >= 0 ? errno : EBADF);
  return false;
}

bool LocalFileWriter::close() {
  if (descriptor_ < 0) return true;
  const int descriptor = std::exchange(descriptor_, -1);
  // The descriptor is gone whatever close answers; an interrupted close lost nothing.
  if (::close(descriptor) == 0 || errno == EINTR) return true;
  error_ = qt_error_string(errno);
  return false;
}

bool LocalFileWriter::remove() {
  // Only ever the file this writer made: the path may be another upload's when creating failed.
  if (!created_) return false;
  close();
  const QByteArray encoded = QFile::encodeName(path_);
  if (::unlink(encoded.constData()) == 0) return true;
  error_ = qt_error_string(errno);
  return false;
}

QString LocalFileWriter::errorString() const { return error_; }

#else

LocalFileWriter::~LocalFileWriter() = default;

FileWriter::CreateResult LocalFileWriter::createNew(const QString& path) {
  file_.setFileName(path);
  // NewOnly creates exclusively: two uploads of one name can never share a file, and a link
  // planted at the path is never followed.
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

bool LocalFileWriter::setFileTimes(const std::optional<QDateTime>& modified,
                                   const std::optional<QDateTime>& accessed) {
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

#endif

}  // namespace bryndle
