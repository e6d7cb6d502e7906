#include "util/native/file_name_rules.h"

#include "common/util/file_name_counter.h"
#include "common/util/file_path_string_ext.h"
#include "common/util/peer_text.h"
#include "util/native/file_save_error.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace bryndle {

namespace {

int utf8Length(char32_t codePoint) {
  if (codePoint < 0x80) return 1;
  if (codePoint < 0x800) return 2;
  if (codePoint < 0x10000) return 3;
  return 4;
}

int utf8Length(const QString& text) {
  int bytes = 0;
  for (const char32_t codePoint : text.toUcs4()) bytes += utf8Length(codePoint);
  return bytes;
}

// The longest start of `text` that fits into `maxBytes` UTF-8 bytes, never splitting a
// character.
QString cutToBytes(const QString& text, int maxBytes) {
  QString result;
  int bytes = 0;
  for (const char32_t codePoint : text.toUcs4()) {
    bytes += utf8Length(codePoint);
    if (bytes > maxBytes) break;
    result.append(QString::fromUcs4(&codePoint, 1));
  }
  return result;
}

// Windows drops dots and blanks at the end of a name, which would make "evil.exe." open
// "evil.exe" there.
QString replaceTrailingDotsAndBlanks(const QString& name) {
  qsizetype end = name.size();
  while (end > 0 && (name.at(end - 1) == u'.' || name.at(end - 1) == u' ')) --end;
  if (end == name.size()) return name;
  return name.left(end) + u'_';
}

bool isReservedLowerName(const QString& lowerName) {
  static const std::array<QLatin1StringView, 4> plain = {
      QLatin1StringView("con"), QLatin1StringView("prn"), QLatin1StringView("aux"),
      QLatin1StringView("nul")};
  for (const auto reserved : plain) {
    if (lowerName == reserved) return true;
  }
  if (lowerName.size() != 4) return false;
  const bool numbered = lowerName.startsWith(QLatin1StringView("com")) ||
                        lowerName.startsWith(QLatin1StringView("lpt"));
  return numbered && lowerName.at(3) >= u'1' && lowerName.at(3) <= u'9';
}

bool namesDrive(const QString& segment) {
  return segment.size() >= 2 && segment.at(1) == u':' && segment.at(0).unicode() < 0x80 &&
         segment.at(0).isLetter();
}

// The path made absolute and clean: no "." or ".." segments, no doubled or trailing "/".
QString cleanAbsolutePath(const QString& path) {
  return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir(path).absolutePath());
}

}  // namespace

QString legalFileName(const QString& segment, int maxBytes) {
  // The invisible marks that reorder or hide what a user reads (a name that shows "photo.png"
  // but is "photo.scr") go first: a leading U+FEFF would be dropped below as a byte order mark.
  QString name = segment;
  for (QChar& character : name) {
    if (isHiddenFormatMark(character.unicode())) character = u'_';
  }
  // Lone surrogates would turn into something else on disk; settle them first so that the
  // byte count below is the one the file system sees. One spelling per name (NFC), so that a
  // decomposed twin of a saved name meets it in the free-name search.
  name = QString::fromUtf8(name.toUtf8()).normalized(QString::NormalizationForm_C);

  // Control characters and those that no file system of ours takes in a name.
  static constexpr std::u16string_view kForbidden = u"<>:\"/\\|?*";
  for (QChar& character : name) {
    const char16_t code = character.unicode();
    if (code <= 0x1F || code == 0x7F || kForbidden.find(code) != std::u16string_view::npos)
      character = u'_';
  }
  name = replaceTrailingDotsAndBlanks(name);

  const qsizetype dot = name.indexOf(u'.');
  const QString stem = dot < 0 ? name : name.left(dot);
  if (isReservedLowerName(stem.toLower())) name = u'_' + name.mid(stem.size());

  if (name.isEmpty() || name == QLatin1StringView(".") || name == QLatin1StringView("..")) {
    name = QStringLiteral("untitled");
  }
  if (utf8Length(name) > maxBytes) name = replaceTrailingDotsAndBlanks(cutToBytes(name, maxBytes));
  return name;
}

SaveTarget resolveSaveTarget(const QString& name) {
  QString normalised = name;
  normalised.replace(u'\\', u'/');
  QStringList segments = normalised.split(u'/');
  const QString last = segments.takeLast();

  SaveTarget target;
  for (const QString& segment : std::as_const(segments)) {
    if (segment.isEmpty() || segment == QLatin1StringView(".")) continue;
    if (segment == QLatin1StringView("..")) {
      if (target.folders.isEmpty()) throw PathTraversalError();
      target.folders.removeLast();
      continue;
    }
    if (namesDrive(segment)) throw PathTraversalError();
    target.folders.append(legalFileName(segment));
  }
  target.fileName = legalFileName(last);
  return target;
}

QString candidateFileName(const QString& fileName, int count, int maxBytes) {
  if (count <= 1) return fileName;
  const QString numbered = withCount(fileName, count);
  if (utf8Length(numbered) <= maxBytes) return numbered;

  const QString number = QStringLiteral(" (") + QString::number(count) + u')';
  const QString suffix = withExtension(number, extension(fileName));
  const int budget = maxBytes - utf8Length(suffix);
  if (budget >= 1) {
    return cutToBytes(numbered.left(numbered.size() - suffix.size()), budget) + suffix;
  }
  // An extension that alone fills the limit cannot be kept.
  return cutToBytes(fileName, maxBytes - utf8Length(number)) + number;
}

std::optional<QString> prepareDestinationFolder(const QString& folder) {
  if (folder.startsWith(QLatin1String("content://"))) return std::nullopt;
  if (folder.isEmpty()) return QStringLiteral("No destination folder");
  if (!QDir::isAbsolutePath(folder)) {
    return QStringLiteral("The destination folder %1 is not an absolute path").arg(folder);
  }
  const QString clean = QDir::cleanPath(folder);
  const std::filesystem::path native(QFile::encodeName(clean).toStdString());
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(native, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
    return QStringLiteral("The destination %1 is not a folder").arg(clean);
  }
  if (!std::filesystem::exists(status)) {
    std::filesystem::create_directories(native, error);
    if (error) {
      return QStringLiteral("Could not create the destination folder %1: %2")
          .arg(clean, QString::fromLocal8Bit(error.message().c_str()));
    }
  }
  if (::access(native.c_str(), W_OK | X_OK) != 0) {
    return QStringLiteral("Cannot write into the destination folder %1: %2")
        .arg(clean, QString::fromLocal8Bit(std::strerror(errno)));
  }
  return std::nullopt;
}

bool isInsideFolder(const QString& folder, const QString& path) {
  const QString outer = cleanAbsolutePath(folder);
  const QString inner = cleanAbsolutePath(path);
  // A clean path ends in "/" only at a root ("/", "C:/"); below any other folder the inner
  // path goes on with a "/" where the folder ends, so "/a/b2" is not inside "/a/b".
  const bool root = outer.endsWith(u'/');
  const qsizetype rest = root ? outer.size() : outer.size() + 1;
  return inner.size() > rest && inner.startsWith(outer) && (root || inner.at(outer.size()) == u'/');
}

namespace {
constexpr QLatin1StringView kTemporaryPrefix(".bryndle-");
constexpr QLatin1StringView kTemporarySuffix(".part");
constexpr int kTemporaryUniqueDigits = 16;
constexpr int kTemporaryMaxProcessDigits = 10;
}  // namespace

QString temporaryFileName(qint64 processId, quint64 unique) {
  return kTemporaryPrefix + QString::number(processId) + u'-' +
         QStringLiteral("%1").arg(unique, kTemporaryUniqueDigits, 16, QLatin1Char('0')) +
         kTemporarySuffix;
}

std::optional<qint64> temporaryFileOwner(const QString& name) {
  // Asked of every name a file is saved under: most names fail at the first character.
  if (name.size() < kTemporaryPrefix.size() + kTemporarySuffix.size() ||
      !name.startsWith(kTemporaryPrefix) || !name.endsWith(kTemporarySuffix)) {
    return std::nullopt;
  }
  const QStringView middle = QStringView(name).sliced(
      kTemporaryPrefix.size(), name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
  const qsizetype dash = middle.indexOf(u'-');
  if (dash < 1 || dash > kTemporaryMaxProcessDigits) return std::nullopt;
  const QStringView process = middle.first(dash);
  const QStringView unique = middle.sliced(dash + 1);
  if (process.front() == u'0' || unique.size() != kTemporaryUniqueDigits) return std::nullopt;
  for (const QChar digit : process) {
    if (digit < u'0' || digit > u'9') return std::nullopt;
  }
  for (const QChar digit : unique) {
    if (!((digit >= u'0' && digit <= u'9') || (digit >= u'a' && digit <= u'f'))) {
      return std::nullopt;
    }
  }
  return process.toLongLong();
}

}  // namespace bryndle
