/*
 * Encrypts and decrypts values with one key kept in a file, on builds other than Windows. Both
 * protect and unprotect go through loadKey, which checks the folder, reads the key file and keeps
 * the key in key_, so the disk is consulted only until a key has been read. protect may create the
 * folder and the key, and throws when it cannot go on. unprotect creates neither and answers
 * nothing instead, though either of them can move a damaged key file aside.
 */
#if !defined(_WIN32)

#include "util/native/data_protection_linux.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "util/atomic_file.h"

namespace bryndle {

namespace {

constexpr char kFormatAesGcm = 0x01;
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Owns the descriptor and closes it on every way out, a throw from failProtection included. Copies
// are deleted because two owners would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

const Logger& dataProtectionLog() {
  static const Logger instance(logger_names::persistenceService);
  return instance;
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

[[noreturn]] void failProtection(const QString& message) {
  throw DataProtectionError(message.toStdString());
}

// No group or other bit may be set: 0600 and 0700 pass, while 0640 fails because 0640 & 0077
// leaves 0040.
bool privateToOwner(const struct stat& status) {
  return status.st_uid == ::geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

void checkFolder(const QByteArray& folder) {
  struct stat status {};
  // lstat looks at a link itself, so a link in the folder's place fails the S_ISDIR test even when
  // it leads to a private folder.
  if (::lstat(folder.constData(), &status) != 0)
    failProtection(QStringLiteral("Key folder: ") + systemError());
  if (!S_ISDIR(status.st_mode) || !privateToOwner(status)) {
    failProtection(QStringLiteral("The key folder %1 is not a folder private to this user")
                       .arg(QString::fromLocal8Bit(folder)));
  }
}

// A key as read from its file: the key, nothing (missing), or what is wrong with the file.
struct KeyFileRead {
  QByteArray key;
  bool missing = false;
  QString damage;
};

// Refuses (throws) a link and a file that others may read or that someone else owns: the key
// may be known to them. Everything else that keeps the file from being a key is a damage.
KeyFileRead readKeyFile(const QByteArray& path) {
  // Never blocks: a FIFO in its place opens at once and is no plain file.
  FileDescriptor fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    // A file that went away after the caller's look is missing, not damaged, so loadKey goes
    // another round and moves nothing aside.
    if (errno == ENOENT) return {{}, true, {}};
    if (errno == ELOOP)
      failProtection(QStringLiteral("The key file %1 is a link").arg(QString::fromLocal8Bit(path)));
    return {{}, false, QStringLiteral("cannot open it: ") + systemError()};
  }
  struct stat status {};
  // Asks the open descriptor and not the path, so the checks below hold for the very file that is
  // read, even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &status) != 0)
    return {{}, false, QStringLiteral("cannot look at it: ") + systemError()};
  // Tested before the privacy check, so a folder or FIFO in this place is a damage whatever its
  // mode, and not a refusal.
  if (!S_ISREG(status.st_mode)) return {{}, false, QStringLiteral("it is not a plain file")};
  if (!privateToOwner(status)) {
    failProtection(QStringLiteral("The key file %1 is readable by others or owned by someone else")
                       .arg(QString::fromLocal8Bit(path)));
  }
  if (status.st_size != kKeySize) {
    return {{},
            false,
            QStringLiteral("it has the wrong size (%1 bytes instead of %2)")
                .arg(qint64(status.st_size))
                .arg(kKeySize)};
  }
  QByteArray key(kKeySize, Qt::Uninitialized);
  qsizetype done = 0;
  // One read may deliver less than asked: after 20 bytes the next call asks for the other 12 at
  // offset 20. An answer of 0 means the file became shorter after its size was checked.
  while (done < kKeySize) {
    const ssize_t n = ::read(fd.get(), key.data() + done, kKeySize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const QString reason = n < 0 ? systemError() : QStringLiteral("it ended early");
      OPENSSL_cleanse(key.data(), key.size());
      return {{}, false, QStringLiteral("cannot read it: ") + reason};
    }
    done += n;
  }
  return {key, false, {}};
}

// Written to a private temporary file first and then linked into place, so that a second
// process never sees a half-written key and two processes cannot both create one.
void createKeyFile(const QByteArray& folder, const QByteArray& path) {
  QByteArray key(kKeySize, Qt::Uninitialized);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1) {
    failProtection(QStringLiteral("No secure random source"));
  }
  // mkstemp replaces the XXXXXX inside this buffer, so the link and unlink below use the real
  // name. The file lies in the key folder itself because a hard link cannot cross file systems.
  QByteArray temporary = folder + "/.key-XXXXXX";
  FileDescriptor fd(::mkstemp(temporary.data()));
  if (fd.get() < 0) failProtection(QStringLiteral("Cannot create the key file: ") + systemError());
  // A short write counts as a failure. The fsync comes before the link, so the final name is not
  // given to a key that is still unflushed.
  const bool written = ::fchmod(fd.get(), S_IRUSR | S_IWUSR) == 0 &&
                       ::write(fd.get(), key.constData(), kKeySize) == kKeySize &&
                       ::fsync(fd.get()) == 0;
  // Wiped whether or not the write worked: loadKey takes the key from the file, not from here.
  OPENSSL_cleanse(key.data(), key.size());
  if (!written) {
    ::unlink(temporary.constData());
    failProtection(QStringLiteral("Cannot write the key file: ") + systemError());
  }
  const int linked = ::link(temporary.constData(), path.constData());
  // Kept at once because the unlink that follows may change errno.
  const int linkError = errno;
  ::unlink(temporary.constData());
  // link never replaces an existing file, so EEXIST means that another process stored its key
  // first. The key made here goes with its temporary file and loadKey reads the other one, which
  // leaves both processes with the same key.
  if (linked != 0 && linkError != EEXIST) {
    errno = linkError;
    failProtection(QStringLiteral("Cannot store the key file: ") + systemError());
  }
}

}  // namespace

LinuxDataProtection::LinuxDataProtection(QString keyFolder) : keyFolder_(std::move(keyFolder)) {}

LinuxDataProtection::~LinuxDataProtection() {
  if (!key_.isEmpty()) OPENSSL_cleanse(key_.data(), key_.size());
}

QString LinuxDataProtection::keyFilePath() const {
  return keyFolder_ + QStringLiteral("/data-protection.key");
}

bool LinuxDataProtection::loadKey(bool create) {
  if (!key_.isEmpty()) return true;
  const QByteArray folder = QFile::encodeName(keyFolder_);
  const QByteArray path = QFile::encodeName(keyFilePath());
  struct stat status {};
  if (::lstat(folder.constData(), &status) != 0) {
    if (!create) return false;
    const QString parent = QFileInfo(keyFolder_).absolutePath();
    if (!QDir().mkpath(parent))
      failProtection(QStringLiteral("Cannot create the folder ") + parent);
    // mkpath makes only the parent, so that the key folder itself has mode 0700 from its first
    // moment. On EEXIST another process was quicker, and checkFolder judges what it made.
    if (::mkdir(folder.constData(), S_IRWXU) != 0 && errno != EEXIST) {
      failProtection(QStringLiteral("Cannot create the key folder: ") + systemError());
    }
  }
  checkFolder(folder);
  // A second round only after the file was moved aside, or went while it was read.
  for (int round = 0; round < 3; ++round) {
    // A dangling link counts as present here, so readKeyFile refuses it instead of its being taken
    // for a missing key.
    if (::lstat(path.constData(), &status) != 0) {
      if (errno != ENOENT) failProtection(QStringLiteral("Key file: ") + systemError());
      if (!create) return false;
      createKeyFile(folder, path);
    }
    KeyFileRead read = readKeyFile(path);
    if (!read.key.isEmpty()) {
      key_ = std::move(read.key);
      return true;
    }
    if (read.missing) continue;
    // With `create` set, a file of 10 bytes is moved aside in round 0; round 1 then finds none,
    // makes a key and reads it back.
    const QString aside = corruptCopyPath(keyFilePath());
    if (::rename(path.constData(), QFile::encodeName(aside).constData()) != 0) {
      // Another start moved it first.
      if (errno == ENOENT) continue;
      failProtection(QStringLiteral("The key file is damaged (%1) and cannot be moved aside: %2")
                         .arg(read.damage, systemError()));
    }
    movedAside_ = aside;
    dataProtectionLog().warning(
        QStringLiteral("The key file is damaged (%1); it is kept as %2 and a new key takes its "
                       "place, so the secrets it protected count as absent")
            .arg(read.damage, aside));
    // The damaged file has left its place by now, but a new key is made only by a later protect.
    if (!create) return false;
  }
  failProtection(QStringLiteral("The key file keeps changing while it is read"));
}

QByteArray LinuxDataProtection::protect(const QByteArray& plain, const QByteArray& context) {
  // Either fills key_ or throws, so the answer needs no check.
  loadKey(true);
  // A value of 5 bytes gives 1 + 12 + 5 + 16 = 34 bytes.
  QByteArray blob(1 + kNonceSize + plain.size() + kTagSize, Qt::Uninitialized);
  blob[0] = kFormatAesGcm;
  auto* nonce = reinterpret_cast<unsigned char*>(blob.data() + 1);
  auto* cipherText = nonce + kNonceSize;
  // GCM must not see the same nonce twice under one key, so each call draws a new one and stores
  // it in the blob for unprotect.
  if (RAND_bytes(nonce, kNonceSize) != 1) failProtection(QStringLiteral("No secure random source"));

  CipherContext cipher(EVP_CIPHER_CTX_new());
  int length = 0;
  // The first update has no output buffer: it feeds the context in as data that is authenticated
  // but not encrypted, and it must come before the text. GCM output is as long as its input, so
  // the final step adds no bytes and the tag belongs at plain.size().
  const bool ok =
      cipher &&
      EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr,
                         reinterpret_cast<const unsigned char*>(key_.constData()), nonce) == 1 &&
      EVP_EncryptUpdate(cipher.get(), nullptr, &length,
                        reinterpret_cast<const unsigned char*>(context.constData()),
                        int(context.size())) == 1 &&
      EVP_EncryptUpdate(cipher.get(), cipherText, &length,
                        reinterpret_cast<const unsigned char*>(plain.constData()),
                        int(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(cipher.get(), cipherText + length, &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                          cipherText + plain.size()) == 1;
  if (!ok) failProtection(QStringLiteral("Encryption failed"));
  return blob;
}

std::optional<QByteArray> LinuxDataProtection::unprotect(const QByteArray& blob,
                                                         const QByteArray& context) {
  // The smallest blob has 29 bytes and holds an empty value; anything shorter would make
  // cipherSize negative.
  if (blob.size() < 1 + kNonceSize + kTagSize || blob[0] != kFormatAesGcm) return std::nullopt;
  // A refused key file makes the value read as absent here, while protect lets the same error
  // through to its caller.
  try {
    if (!loadKey(false)) return std::nullopt;
  } catch (const DataProtectionError& error) {
    dataProtectionLog().warning(QString::fromUtf8(error.what()));
    return std::nullopt;
  }
  const auto* nonce = reinterpret_cast<const unsigned char*>(blob.constData() + 1);
  const auto* cipherText = nonce + kNonceSize;
  const int cipherSize = int(blob.size()) - 1 - kNonceSize - kTagSize;
  QByteArray tag = blob.right(kTagSize);
  QByteArray plain(cipherSize, Qt::Uninitialized);

  CipherContext cipher(EVP_CIPHER_CTX_new());
  int length = 0;
  // The final step compares the tag, which must be set before it. A changed byte, another key or a
  // context other than the one given to protect makes it fail.
  const bool ok =
      cipher &&
      EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr,
                         reinterpret_cast<const unsigned char*>(key_.constData()), nonce) == 1 &&
      EVP_DecryptUpdate(cipher.get(), nullptr, &length,
                        reinterpret_cast<const unsigned char*>(context.constData()),
                        int(context.size())) == 1 &&
      EVP_DecryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                        cipherText, cipherSize) == 1 &&
      EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(cipher.get(), reinterpret_cast<unsigned char*>(plain.data()) + length,
                          &length) == 1;
  if (!ok) {
    // The text was decrypted before the tag could be checked, so on a failure it is wiped and not
    // handed out.
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

}  // namespace bryndle

#endif
