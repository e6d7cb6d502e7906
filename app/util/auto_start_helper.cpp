/*
 * Registers the program to start with the user's session, and reads that registration back. Each
 * operation branches on the platform in the environment: a registry value on Windows, a desktop
 * file elsewhere. The desktop file's command goes through desktopEntryExec when written and
 * parseDesktopEntryExec when read, so the two must stay exact inverses. The coroutine methods only
 * wrap the synchronous ones.
 */
#include "util/auto_start_helper.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <exception>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "util/atomic_file.h"
#include "util/native/run_registry.h"

namespace bryndle {

namespace {

const QString kEntryName = QStringLiteral("Skiffra");
const QString kHidden = QStringLiteral("--hidden");

const Logger& autoStartLog() {
  static const Logger instance(logger_names::autoStartHelper);
  return instance;
}

bool isWindows(const AutoStartEnvironment& environment) {
  return environment.platform.platform == TargetPlatform::Windows;
}

QString whatText(const std::exception& error) { return QString::fromUtf8(error.what()); }

class AutoStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace

AutoStartEnvironment AutoStartEnvironment::system(RunRegistry* registry) {
  AutoStartEnvironment environment;
  // Qt needs the application object to exist before it can answer this, so the environment must be
  // built after it.
  environment.executablePath = QCoreApplication::applicationFilePath();
  environment.registry = registry;
  environment.autostartFolder =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
      QStringLiteral("/autostart");
  return environment;
}

// Escapes in two layers, quoting first and string escaping second. The argument /opt/a$b becomes
// "/opt/a\$b" after quoting and "/opt/a\\$b" in the returned value; a single backslash ends up as
// four.
std::optional<QString> desktopEntryExec(const QStringList& arguments) {
  QStringList quoted;
  for (const QString& argument : arguments) {
    QString text = QStringLiteral("\"");
    for (const QChar c : argument) {
      if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
      if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
          c == QLatin1Char('\\')) {
        text += QLatin1Char('\\');
      }
      // A single percent sign would begin a field code such as %f, which the launcher replaces.
      if (c == QLatin1Char('%')) text += QLatin1Char('%');
      text += c;
    }
    quoted.append(text + QLatin1Char('"'));
  }
  // The Exec key is a string value, whose own escape for a backslash is a second backslash.
  QString value = quoted.join(QLatin1Char(' '));
  // Has to run after quoting, so that the backslashes added there are doubled as well.
  value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  return value;
}

// Undoes the layers in the opposite order: the first loop removes the string escapes, the second
// splits the result into arguments and removes the quoting.
std::optional<QStringList> parseDesktopEntryExec(const QString& value) {
  QString unescaped;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] != QLatin1Char('\\')) {
      unescaped += value[i];
      continue;
    }
    // A backslash at the very end has nothing to escape, so the value is malformed.
    if (++i >= value.size()) return std::nullopt;
    const QChar c = value[i];
    if (c == QLatin1Char('s'))
      unescaped += QLatin1Char(' ');
    else if (c == QLatin1Char('n'))
      unescaped += QLatin1Char('\n');
    else if (c == QLatin1Char('t'))
      unescaped += QLatin1Char('\t');
    else if (c == QLatin1Char('r'))
      unescaped += QLatin1Char('\r');
    else if (c == QLatin1Char('\\'))
      unescaped += QLatin1Char('\\');
    else
      return std::nullopt;
  }
  QStringList arguments;
  QString current;
  // Kept apart from current being empty, so that a quoted empty argument "" is still appended
  // while repeated blanks add nothing.
  bool inArgument = false;
  bool inQuotes = false;
  for (qsizetype i = 0; i < unescaped.size(); ++i) {
    const QChar c = unescaped[i];
    if (inQuotes) {
      if (c == QLatin1Char('"')) {
        inQuotes = false;
      } else if (c == QLatin1Char('\\')) {
        // Inside quotes a backslash makes the next character literal, so an escaped quote does not
        // end the argument.
        if (++i >= unescaped.size()) return std::nullopt;
        current += unescaped[i];
      } else if (c == QLatin1Char('%') && i + 1 < unescaped.size() && unescaped[i + 1] == c) {
        // A doubled percent sign collapses to one; a single one falls through and is kept as it
        // stands.
        current += c;
        ++i;
      } else {
        current += c;
      }
    } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      if (inArgument) arguments.append(current);
      current.clear();
      inArgument = false;
    } else if (c == QLatin1Char('"')) {
      inQuotes = true;
      inArgument = true;
    } else if (c == QLatin1Char('%') && i + 1 < unescaped.size() && unescaped[i + 1] == c) {
      current += c;
      inArgument = true;
      ++i;
    } else {
      current += c;
      inArgument = true;
    }
  }
  // An unclosed quote makes the whole value malformed instead of yielding a partial last argument.
  if (inQuotes) return std::nullopt;
  // The last argument has no blank after it to trigger the append in the loop.
  if (inArgument) arguments.append(current);
  return arguments;
}

AutoStartHelper::AutoStartHelper(AutoStartEnvironment environment)
    : environment_(std::move(environment)) {}

QString AutoStartHelper::desktopFilePath() const {
  return environment_.autostartFolder + QStringLiteral("/skiffra.desktop");
}

bool AutoStartHelper::enable(bool startHidden) {
  try {
    if (isWindows(environment_)) {
      // Thrown inside the try, so a missing registry takes the same path as a failed write: one
      // warning and false.
      if (!environment_.registry) throw AutoStartError("No registry on this system");
      // The quotes keep a path with spaces together as one program name, giving for example "C:/My
      // Apps/x.exe" --hidden.
      QString data = QLatin1Char('"') + environment_.executablePath + QLatin1Char('"');
      if (startHidden) data += QLatin1Char(' ') + kHidden;
      environment_.registry->writeValue(kEntryName, data);
      return true;
    }
    QStringList command{environment_.executablePath};
    if (startHidden) command.append(kHidden);
    const std::optional<QString> exec = desktopEntryExec(command);
    if (!exec) throw AutoStartError("The program's path cannot be written in a desktop entry");
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\nType=Application\nName=Skiffra\nExec=%1\n"
                              "Terminal=false\nX-GNOME-Autostart-enabled=true\n")
                              .arg(*exec);
    // The entry holds no secret, so the file is not restricted to its owner. A previous entry is
    // replaced, which is how a changed hidden flag takes effect.
    if (const auto error = writeFileAtomically(desktopFilePath(), entry.toUtf8(), false)) {
      throw AutoStartError(error->toStdString());
    }
    return true;
  } catch (const std::exception& error) {
    autoStartLog().warning(QStringLiteral("Could enable auto start"), whatText(error));
    return false;
  }
}

bool AutoStartHelper::disable() {
  try {
    if (isWindows(environment_)) {
      if (!environment_.registry) throw AutoStartError("No registry on this system");
      environment_.registry->deleteValue(kEntryName);
      return true;
    }
    QFile file(desktopFilePath());
    // Disabling when no entry exists answers false, so a second call in a row fails on this
    // branch.
    if (!file.exists()) throw AutoStartError("There is no autostart entry");
    if (!file.remove()) throw AutoStartError(file.errorString().toStdString());
    return true;
  } catch (const std::exception& error) {
    autoStartLog().warning(QStringLiteral("Could disable auto start"), whatText(error));
    return false;
  }
}

std::optional<QStringList> AutoStartHelper::readDesktopEntryCommand() const {
  QFile file(desktopFilePath());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    // Only the first Exec line counts; 5 is the length of "Exec=".
    if (line.startsWith(QLatin1String("Exec="))) return parseDesktopEntryExec(line.mid(5));
  }
  return std::nullopt;
}

bool AutoStartHelper::isEnabled() {
  if (isWindows(environment_)) {
    if (!environment_.registry) return false;
    const auto data = environment_.registry->readValue(kEntryName);
    // A substring test, since the stored value also carries the quotes and possibly the hidden
    // flag. An entry for an executable at another path therefore counts as not enabled.
    return data && data->contains(environment_.executablePath);
  }
  const auto command = readDesktopEntryCommand();
  // The parsed program must equal the running executable exactly; a missing, unreadable or
  // malformed entry gives false.
  return command && !command->isEmpty() && command->front() == environment_.executablePath;
}

bool AutoStartHelper::isHidden() {
  if (isWindows(environment_)) {
    if (!environment_.registry) return false;
    const auto data = environment_.registry->readValue(kEntryName);
    return data && data->contains(kHidden);
  }
  const auto command = readDesktopEntryCommand();
  // Skips the program itself, so only a real argument can match. Unlike isEnabled, this does not
  // compare the executable's path.
  return command && command->size() > 1 && command->mid(1).contains(kHidden);
}

QCoro::Task<bool> AutoStartHelper::enableAutoStart(bool startHidden) {
  // Nothing is awaited here, so the work is done on the calling thread without suspending.
  co_return enable(startHidden);
}
QCoro::Task<bool> AutoStartHelper::disableAutoStart() { co_return disable(); }
QCoro::Task<bool> AutoStartHelper::isAutoStartEnabled() { co_return isEnabled(); }
QCoro::Task<bool> AutoStartHelper::isAutoStartHidden() { co_return isHidden(); }

}  // namespace bryndle
