/*
 * Checks whether a file name is acceptable on Windows and extracts the extension of a path's last
 * segment. The checks only accept or refuse; they never repair a name.
 */
#include "common/util/windows_file_name.h"

#include "common/util/file_path_string_ext.h"

#include <QStringView>

#include <array>

namespace bryndle {
namespace {

constexpr QStringView kForbidden = u"<>:\"/\\|?*";

bool isReservedDeviceName(const QString& name) {
  static const std::array<QString, 4> plain{QStringLiteral("con"), QStringLiteral("prn"),
                                            QStringLiteral("aux"), QStringLiteral("nul")};
  // Only the part before the first dot counts, in any letter case: "NUL.tar.gz" is reserved,
  // "nullable.txt" is not.
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  const QString base = (dot < 0 ? name : name.left(dot)).toLower();
  for (const QString& reserved : plain) {
    if (base == reserved) return true;
  }
  if (base.size() != 4) return false;
  const bool numbered =
      base.startsWith(QLatin1String("com")) || base.startsWith(QLatin1String("lpt"));
  // COM1 to COM9 and LPT1 to LPT9 are refused; "com0" and "com10" pass.
  return numbered && base.at(3) >= QLatin1Char('1') && base.at(3) <= QLatin1Char('9');
}

}  // namespace

bool isValidWindowsFileName(const QString& name) {
  if (name.isEmpty() || name.size() > 255) return false;
  for (QChar c : name) {
    if (kForbidden.contains(c)) return false;
  }
  if (isReservedDeviceName(name)) return false;
  if (name.contains(QChar(0))) return false;
  return name != QLatin1String(".") && name != QLatin1String("..");
}

// Taking the last segment first keeps a dot in a folder name from counting.
QString lastSegmentExtension(const QString& path) { return extension(fileName(path)); }

}  // namespace bryndle
