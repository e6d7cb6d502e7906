/*
 * Keeps a JSON settings object in memory and writes the whole of it back on every change. The
 * first access loads the file; a change is made on a copy, written, and put into the cache only
 * once the write succeeded. Members that nest too deeply are cut out of the text before parsing:
 * the cache holds null for them and `keptTexts_` their raw text, which serialize puts back
 * wherever the member is still null. The two must therefore change together, which decides the
 * order of steps in setValue and remove.
 */
#include "provider/shared_preferences_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "provider/persistence_error.h"
#include "util/atomic_file.h"

namespace bryndle {

namespace {

const Logger& preferencesFileLog() {
  static const Logger instance(logger_names::persistenceService);
  return instance;
}

[[noreturn]] void fail(const QString& message) { throw PersistenceError(message.toStdString()); }

bool isBlank(const QByteArray& bytes) { return bytes.trimmed().isEmpty(); }

// `name` is the key with its escapes decoded; the value runs from its opening bracket at `begin`
// to just before `end`, as offsets in the scanned text.
struct DeepMember {
  std::string name;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The members of a valid JSON object text whose values nest deeper than `maxDepth`, found in
// one pass without recursion: only brackets and strings are followed.
std::vector<DeepMember> findDeepMembers(std::string_view text, int maxDepth) {
  std::vector<DeepMember> found;
  // `depth` counts the open brackets including the root's, `deepest` the levels inside the current
  // member's value. In {"a":[[1]]} the outer list opens at depth 2 and sets `deepest` to 1, the
  // inner one at depth 3 raises it to 2.
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  bool escaped = false;
  bool expectKey = false;
  std::size_t keyBegin = 0;
  std::size_t keyEnd = 0;
  std::size_t valueBegin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
        // `expectKey` tells a member's key from a string value at the same depth. The closing
        // quote is included so that the slice is a JSON text of its own.
        if (depth == 1 && expectKey) keyEnd = i + 1;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        if (depth == 1 && expectKey) keyBegin = i;
        break;
      case '{':
      case '[':
        ++depth;
        if (depth == 1) {
          expectKey = true;
        } else if (depth == 2) {
          valueBegin = i;
          deepest = 1;
        } else {
          deepest = std::max(deepest, depth - 1);
        }
        break;
      case '}':
      case ']':
        // Tested before `depth` drops: depth 2 means that this bracket closes the member's value.
        // With a limit of 32, a value of 32 levels stays and one of 33 is reported.
        if (depth == 2 && deepest > std::size_t(maxDepth)) {
          const auto key = nlohmann::ordered_json::parse(text.substr(keyBegin, keyEnd - keyBegin),
                                                         nullptr, false);
          if (key.is_string()) found.push_back({key.get<std::string>(), valueBegin, i + 1});
        }
        if (depth > 0) --depth;
        break;
      case ',':
        if (depth == 1) expectKey = true;
        break;
      case ':':
        if (depth == 1) expectKey = false;
        break;
      default:
        break;
    }
  }
  return found;
}

}  // namespace

SharedPreferencesFile::SharedPreferencesFile(QString path, bool beautify)
    : path_(std::move(path)), beautify_(beautify) {}

SharedPreferencesPortable::SharedPreferencesPortable(const QString& executableFolder)
    : SharedPreferencesFile(executableFolder + QStringLiteral("/settings.json"), true) {}

bool SharedPreferencesFile::exists() const { return QFileInfo::exists(path_); }

const nlohmann::ordered_json& SharedPreferencesFile::getAll() {
  // The reference handed out is to the cache itself, so a later setValue or remove changes what it
  // shows.
  if (!cache_) load();
  return *cache_;
}

// When the file cannot be opened or moved aside, this throws with `cache_` still unset, so the
// next getAll tries again.
void SharedPreferencesFile::load() {
  QFile file(path_);
  if (!file.exists()) {
    cache_ = nlohmann::ordered_json::object();
    return;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    fail(QStringLiteral("Cannot read the settings file %1: %2").arg(path_, file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  // Closed before the rename further down, which Windows would refuse for an open file.
  file.close();
  if (isBlank(bytes)) {
    cache_ = nlohmann::ordered_json::object();
    return;
  }
  // Checked first without building anything, so that a damaged file is moved aside whole and a
  // sound one can be cut at its deep members.
  const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
  const bool valid = nlohmann::ordered_json::accept(text);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // Any JSON value passes `accept`, a list or a number too; the first character that is not blank
  // shows whether it is an object, which findDeepMembers takes for granted.
  if (valid && first != std::string_view::npos && text[first] == '{') {
    const std::vector<DeepMember> deep = findDeepMembers(text, kMaxMemberDepth);
    std::string shallow;
    shallow.reserve(text.size());
    // `done` marks how far the text has been copied. The ranges come in text order and do not
    // overlap, so {"a":1,"b":[...],"c":2} with a deep "b" becomes {"a":1,"b":null,"c":2}, and "b"
    // keeps its place among the members.
    std::size_t done = 0;
    for (const DeepMember& member : deep) {
      shallow.append(text.substr(done, member.begin - done));
      shallow.append("null");
      done = member.end;
    }
    shallow.append(text.substr(done));
    auto parsed = nlohmann::ordered_json::parse(shallow, nullptr, false);
    if (parsed.is_object()) {
      for (const DeepMember& member : deep) {
        const auto at = parsed.find(member.name);
        // When a key occurs twice, the parser keeps the last value. A deep value followed by a
        // plain one is thus not null here, and its text is not kept.
        if (at == parsed.end() || !at->is_null()) continue;
        keptTexts_[member.name] = std::string(text.substr(member.begin, member.end - member.begin));
        preferencesFileLog().warning(
            QStringLiteral("The settings member \"%1\" nests deeper than %2 levels; it is not "
                           "read and is kept in the file as it is")
                .arg(QString::fromStdString(member.name))
                .arg(kMaxMemberDepth));
      }
      cache_ = std::move(parsed);
      return;
    }
  }
  const QString aside = corruptCopyPath(path_);
  // A failed move must throw: going on with an empty object would let the next write replace the
  // old content.
  if (!QFile::rename(path_, aside)) {
    fail(QStringLiteral("The settings file %1 is not a JSON object and cannot be moved aside")
             .arg(path_));
  }
  preferencesFileLog().warning(
      QStringLiteral("The settings file is not a JSON object; starting a new one, the old one is "
                     "kept as %1")
          .arg(aside));
  movedAside_ = aside;
  cache_ = nlohmann::ordered_json::object();
}

// The same text as dump() of the whole object would give, member by member, so that the kept
// texts of deep members go in unchanged.
std::string SharedPreferencesFile::serialize(const nlohmann::ordered_json& content) const {
  using Json = nlohmann::ordered_json;
  // Bytes that are not UTF-8 (a hand-edited file) are replaced rather than failing the write.
  const auto dump = [this](const Json& value) {
    // An indent of -1 gives one line without spaces.
    return value.dump(beautify_ ? 2 : -1, ' ', false, Json::error_handler_t::replace);
  };
  if (!content.is_object()) return dump(content);
  std::string text = "{";
  bool firstMember = true;
  for (auto it = content.begin(); it != content.end(); ++it) {
    if (!firstMember) text += ',';
    firstMember = false;
    if (beautify_) text += "\n  ";
    text += dump(Json(it.key()));
    text += beautify_ ? ": " : ":";
    const auto kept = keptTexts_.find(it.key());
    // Kept text counts only while the member is null in `content`; a real value wins over it.
    if (kept != keptTexts_.end() && it.value().is_null()) {
      text += kept->second;
    } else if (beautify_) {
      // Line breaks occur only between elements (strings escape theirs): indent one more level.
      for (const char c : dump(it.value())) {
        text += c;
        // A line that dump indents by 2 spaces lands at 4 and the value's closing bracket at 2, as
        // in a dump of the whole object.
        if (c == '\n') text += "  ";
      }
    } else {
      text += dump(it.value());
    }
  }
  // Without members the text stays "{}", as dump writes it.
  if (beautify_ && !firstMember) text += '\n';
  text += '}';
  return text;
}

void SharedPreferencesFile::write(const nlohmann::ordered_json& next) {
  const std::string text = serialize(next);
  if (const auto error = writeFileAtomically(path_, QByteArray::fromStdString(text), true)) {
    fail(QStringLiteral("Cannot write the settings file %1: %2").arg(path_, *error));
  }
}

void SharedPreferencesFile::setValue(const std::string& name, nlohmann::ordered_json value) {
  nlohmann::ordered_json next = getAll();
  next[name] = std::move(value);
  // The member gets a value of its own: its kept text is no longer written.
  const auto kept = keptTexts_.find(name);
  std::optional<std::string> keptText;
  // Taken out before the write, since serialize would otherwise write the old text in place of a
  // new value that is null.
  if (kept != keptTexts_.end()) {
    keptText = std::move(kept->second);
    keptTexts_.erase(kept);
  }
  try {
    write(next);
  } catch (...) {
    // The cache still holds null for this member, so without its text the next successful write
    // would put null in the file for good.
    if (keptText) keptTexts_[name] = std::move(*keptText);
    throw;
  }
  cache_ = std::move(next);
}

void SharedPreferencesFile::remove(const std::string& name) {
  nlohmann::ordered_json next = getAll();
  // Erasing a name that is not there is no error; the file is rewritten all the same.
  next.erase(name);
  write(next);
  // This can wait until after the write, unlike in setValue: serialize visits only members of
  // `next`, and a failed write leaves the text in place.
  keptTexts_.erase(name);
  cache_ = std::move(next);
}

std::optional<QString> SharedPreferencesFile::backUp() {
  if (!exists()) return std::nullopt;
  const QString copy = corruptCopyPath(path_);
  // QFile::copy does not overwrite, so a name already taken ends in the error too, and the caller
  // learns that there is no copy before it replaces anything.
  if (!QFile::copy(path_, copy)) {
    fail(QStringLiteral("Cannot keep a copy of the settings file %1").arg(path_));
  }
  // The copy takes over the permissions of the original, which may be wider than its owner.
  QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return copy;
}

}  // namespace bryndle
