#pragma once

#include <QString>

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace bryndle {

// One JSON settings file, read once and then kept in memory; every change rewrites the whole
// file atomically with mode 0600. A file that is not a JSON object is moved aside as
// "<name>.corrupt-<time>" before an empty one takes its place, so nothing is thrown away.
// Throws PersistenceError when the file cannot be read, moved aside or written; the cache
// changes only after a write succeeded.
//
// A member whose value is nested deeper than kMaxMemberDepth lists and objects is never
// taken into memory: the cache holds null for it (so it reads as absent and counts as
// unusable) and its text is written back unchanged, so nothing is lost and no recursive walk
// ever meets it.
class SharedPreferencesFile {
 public:
  static constexpr int kMaxMemberDepth = 32;

  explicit SharedPreferencesFile(QString path, bool beautify = false);
  virtual ~SharedPreferencesFile() = default;

  const QString& path() const { return path_; }
  bool beautify() const { return beautify_; }
  bool exists() const;

  const nlohmann::ordered_json& getAll();
  void setValue(const std::string& name, nlohmann::ordered_json value);
  void remove(const std::string& name);

  // Keeps a copy of the file as it is now beside it, before a value in it is replaced that
  // could not be read (a secret of another user, say). Answers the copy's path.
  std::optional<QString> backUp();

  // Where the damaged file that `getAll` found was moved; nothing when it was sound.
  const std::optional<QString>& movedAsideCopy() const { return movedAside_; }

  // The whole content as it is written: the cached members with the kept texts of the deep
  // ones in their places.
  std::string serialize(const nlohmann::ordered_json& content) const;
  std::string serialize() { return serialize(getAll()); }

 private:
  void load();
  void write(const nlohmann::ordered_json& next);

  QString path_;
  bool beautify_;
  std::optional<nlohmann::ordered_json> cache_;
  // The text of each member too deep to be read, by member name.
  std::map<std::string, std::string> keptTexts_;
  std::optional<QString> movedAside_;
};

// The portable store: "settings.json" beside the executable, written indented.
class SharedPreferencesPortable : public SharedPreferencesFile {
 public:
  explicit SharedPreferencesPortable(const QString& executableFolder);
};

}  // namespace bryndle
