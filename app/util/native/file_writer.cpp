#include "util/native/file_writer.h"

#include "util/native/file_name_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#ifdef Q_OS_LINUX
#include <sys/vfs.h>
#endif
#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <utility>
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

// Renames `from` to `to` unless something stands at `to`: 0, or the errno that stopped it
// (EEXIST when `to` is taken).
int moveWithoutReplacing(const char* from, const char* to) {
#ifdef Q_OS_LINUX
  // A kernel without the call says so once; a file system without the flag says so each time.
  static std::atomic<bool> kernelLacksRenameat2{false};
  if (!kernelLacksRenameat2.load(std::memory_order_relaxed)) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    const int error = errno;
    if (error == ENOSYS) kernelLacksRenameat2.store(true, std::memory_order_relaxed);
    if (error != ENOSYS && error != EINVAL && error != EOPNOTSUPP) return error;
  }
#endif
  // A hard link is made only where nothing stands; then the temporary name goes.
  if (::link(from, to) == 0) {
    ::unlink(from);
    return 0;
  }
  const int linkError = errno;
  if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != ENOSYS) return linkError;
  // A file system without hard links (FAT, exFAT): the name is claimed by an empty file made
  // exclusively, which ours then replaces.
  int claim = -1;
  do {
    claim = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (claim < 0 && errno == EINTR);
  if (claim < 0) return errno;
  ::close(claim);
  if (::rename(from, to) == 0) return 0;
  const int renameError = errno;
  ::unlink(to);
  return renameError;
}

#ifdef Q_OS_LINUX
// Whether a file made without a name can be given one: by its entry in /proc, which needs no
// privilege (linking the descriptor itself, AT_EMPTY_PATH, does).
bool unnamedFilesLinkable() {
  static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
  return linkable;
}
#endif

bool processRuns(qint64 processId) {
  if (processId <= 0 || processId > std::numeric_limits<pid_t>::max()) return false;
  // EPERM: it runs, under another user.
  return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}
}  // namespace

bool onOneFileSystem(const QString& folder, const QString& other) {
  struct stat first {};
  struct stat second {};
  return ::stat(QFile::encodeName(folder).constData(), &first) == 0 &&
         ::stat(QFile::encodeName(other).constData(), &second) == 0 &&
         first.st_dev == second.st_dev;
}

int removeLeftoverFiles(const QString& folder) {
  const int directory =
      ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return 0;
  DIR* listing = ::fdopendir(directory);
  if (!listing) {
    ::close(directory);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    // A folder of downloads may hold many thousands of names; ours all begin with a dot.
    if (entry->d_name[0] != '.') continue;
    const std::optional<qint64> owner = temporaryFileOwner(QFile::decodeName(entry->d_name));
    if (!owner || processRuns(*owner)) continue;
    // Looked at, and removed, by its name in this folder: a link is never followed, a folder
    // never removed.
    struct stat info {};
    if (::fstatat(directory, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    if (::unlinkat(directory, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

LocalFileWriter::LocalFileWriter(Naming naming) : naming_(naming) {}

LocalFileWriter::~LocalFileWriter() {
  // A file still without a name goes with it.
  if (descriptor_ >= 0) ::close(descriptor_);
}

FileWriter::CreateResult LocalFileWriter::createNew(const QString& path) {
  path_ = path;
#ifdef Q_OS_LINUX
  if (naming_ == Naming::unnamedFirst && unnamedFilesLinkable()) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const QByteArray folder = slash > 0    ? QFile::encodeName(path.left(slash))
                              : slash == 0 ? QByteArrayLiteral("/")
                                           : QByteArrayLiteral(".");
    do {
      descriptor_ = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    } while (descriptor_ < 0 && errno == EINTR);
    if (descriptor_ >= 0) {
      created_ = true;
      unnamed_ = true;
      return CreateResult::created;
    }
    // Not on this kernel or file system, or the folder is unusable: the named file tells why.
  }
#endif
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
  // Closing a file without a name deletes it: it stays open until moveTo has named it.
  if (unnamed_) {
    closeWhenNamed_ = true;
    return true;
  }
  return closeDescriptor();
}

bool LocalFileWriter::closeDescriptor() {
  if (descriptor_ < 0) return true;
  const int descriptor = std::exchange(descriptor_, -1);
  // The descriptor is gone whatever close answers; an interrupted close lost nothing.
  if (::close(descriptor) == 0 || errno == EINTR) return true;
  error_ = qt_error_string(errno);
  return false;
}

FileWriter::CreateResult LocalFileWriter::moveTo(const QString& path) {
  if (!created_) {
    error_ = qt_error_string(EBADF);
    return CreateResult::failed;
  }
  const QByteArray target = QFile::encodeName(path);
#ifdef Q_OS_LINUX
  if (unnamed_) {
    char own[32];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", descriptor_);
    // A link is made only where nothing stands, a dangling link included.
    if (::linkat(AT_FDCWD, own, AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0) {
      const int error = errno;
      if (error == EEXIST) return CreateResult::exists;
      error_ = qt_error_string(error);
      return CreateResult::failed;
    }
    unnamed_ = false;
    path_ = path;
    if (std::exchange(closeWhenNamed_, false) && !closeDescriptor()) {
      // Not written as it should be: it must not stay under the name.
      ::unlink(target.constData());
      created_ = false;
      return CreateResult::failed;
    }
    return CreateResult::created;
  }
#endif
  const int error = moveWithoutReplacing(QFile::encodeName(path_).constData(), target.constData());
  if (error == 0) {
    path_ = path;
    return CreateResult::created;
  }
  if (error == EEXIST) return CreateResult::exists;
  error_ = qt_error_string(error);
  return CreateResult::failed;
}

bool LocalFileWriter::remove() {
  // Only ever the file this writer made: the path may be another upload's when creating failed.
  if (!created_) return false;
  if (unnamed_) {
    // Without a name the file goes with its descriptor.
    unnamed_ = false;
    created_ = false;
    closeDescriptor();
    return true;
  }
  close();
  const QByteArray encoded = QFile::encodeName(path_);
  if (::unlink(encoded.constData()) == 0) return true;
  error_ = qt_error_string(errno);
  return false;
}

QString LocalFileWriter::errorString() const { return error_; }

#else

bool onOneFileSystem(const QString& folder, const QString& other) {
  return QStorageInfo(folder).rootPath() == QStorageInfo(other).rootPath();
}

int removeLeftoverFiles(const QString& folder) {
  // A file still open in a running copy cannot be deleted here, so no owner is asked after.
  int removed = 0;
  const QDir directory(folder);
  const QFileInfoList entries = directory.entryInfoList(QDir::Files | QDir::Hidden | QDir::System |
                                                        QDir::NoSymLinks | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (!isTemporaryFileName(entry.fileName()) || entry.isSymLink() || !entry.isFile()) continue;
    if (QFile::remove(entry.filePath())) ++removed;
  }
  return removed;
}

LocalFileWriter::LocalFileWriter(Naming naming) : naming_(naming) {}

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

FileWriter::CreateResult LocalFileWriter::moveTo(const QString& path) {
  // Never replaces what stands at the new name; the writer's file name follows the file.
  if (created_ && file_.rename(path)) return CreateResult::created;
  const QFileInfo existing(path);
  return existing.exists() || existing.isSymLink() ? CreateResult::exists : CreateResult::failed;
}

bool LocalFileWriter::remove() {
  // Only ever the file this writer made: the path may be another upload's when creating failed.
  return created_ && file_.remove();
}

QString LocalFileWriter::errorString() const { return file_.errorString(); }

#endif

}  // namespace bryndle
