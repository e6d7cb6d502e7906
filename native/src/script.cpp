/*
 * Turns a JSON script into the settings and ready-encoded items that the dispatched calls answer
 * with. Script::parse starts from the defaults and overrides what the JSON names, passing each
 * message, status and file through a Writer at once. A mistake in a script therefore surfaces as
 * an exception while parsing and not in a later call. The helpers build on each other, from names
 * and hex up to whole messages, and their write order is the wire layout.
 */
#include "script.h"

#include <nlohmann/json.hpp>

#include <array>

namespace bryndle_native {
namespace {

using Json = nlohmann::json;

// In these three tables a name's index is its number on the wire, so the order must not change:
// "desktop" is written as 1, "left" as 3 and "declined" as 4.
const std::array<const char*, 5> kDeviceTypes = {"mobile", "desktop", "web", "headless", "server"};
const std::array<const char*, 7> kMessageTypes = {"hello", "join",   "update", "left",
                                                  "offer", "answer", "error"};
const std::array<const char*, 7> kStatuses = {"sdpExchanged",    "connected", "pinRequired",
                                              "tooManyAttempts", "declined",  "sending",
                                              "finished"};

template <std::size_t N>
std::int32_t indexOf(const std::array<const char*, N>& names, const std::string& name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (name == names[i]) return std::int32_t(i);
  }
  throw std::invalid_argument("unknown name " + name);
}

// Each pair of digits gives one byte, so "0aff" becomes 0x0A, 0xFF. An empty text gives no bytes.
Bytes fromHex(const std::string& hex) {
  if (hex.size() % 2) throw std::invalid_argument("odd hex length");
  Bytes bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    bytes.push_back(std::uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

Uuid parseUuid(const std::string& text) {
  std::string hex;
  for (char c : text) {
    if (c != '-') hex.push_back(c);
  }
  // With the dashes dropped, 32 digits make exactly the 16 bytes that the copy below has room for.
  if (hex.size() != 32) throw std::invalid_argument("bad UUID " + text);
  const Bytes bytes = fromHex(hex);
  Uuid uuid{};
  std::copy(bytes.begin(), bytes.end(), uuid.begin());
  return uuid;
}

std::optional<std::string> optionalText(const Json& object, const char* key) {
  // A missing key and an explicit null mean the same. The test for the key must come first,
  // because operator[] on a const object requires the key to exist.
  if (!object.contains(key) || object[key].is_null()) return std::nullopt;
  return object[key].get<std::string>();
}

// Writes the client part shared by hellos, peers and offers; Library::echoHello writes the same
// fields by hand. Only id and alias are required. The defaults given to value() stand in for a
// missing key, while a null there throws.
void writeClientInfo(Writer& w, const Json& client) {
  w.uuid(parseUuid(client.at("id").get<std::string>()));
  w.text(client.at("alias").get<std::string>());
  w.text(client.value("version", std::string("2.1")));
  w.optionalText(optionalText(client, "deviceModel"));
  const auto type = optionalText(client, "deviceType");
  w.boolean(type.has_value());
  if (type) w.i32(indexOf(kDeviceTypes, *type));
  w.text(client.value("fingerprint", std::string()));
}

void writeSdp(Writer& w, const Json& message) {
  writeClientInfo(w, message.at("peer"));
  w.text(message.value("text1", std::string()));
  w.text(message.value("text2", std::string()));
}

// Raw items and error items may stand anywhere in a list, for tests of broken input.
bool special(const Json& entry, Item& item) {
  if (!entry.is_object()) return false;
  // A raw item skips the encoding below, so its bytes reach the stream exactly as given. It wins
  // when an entry has both keys.
  if (entry.contains("raw")) {
    item.value = fromHex(entry["raw"].get<std::string>());
    return true;
  }
  if (entry.contains("streamError")) {
    // The value stays empty, as an error item carries only its text.
    item.isError = true;
    item.error = entry["streamError"].get<std::string>();
    return true;
  }
  return false;
}

Item message(const Json& entry) {
  Item item;
  if (special(entry, item)) return item;
  Writer w;
  const std::int32_t tag = indexOf(kMessageTypes, entry.at("type").get<std::string>());
  w.i32(tag);
  // The cases are indexes into kMessageTypes. indexOf has already thrown for an unknown name, so
  // the default case is reached only by 6, "error".
  switch (tag) {
    case 0: {
      writeClientInfo(w, entry.at("client"));
      const Json peers = entry.value("peers", Json::array());
      // The count goes before the peers even when there are none, so a hello without peers ends in
      // an int32 zero.
      w.i32(std::int32_t(peers.size()));
      for (const auto& peer : peers) writeClientInfo(w, peer);
      break;
    }
    case 1:
    case 2:
      writeClientInfo(w, entry.at("peer"));
      break;
    case 3:
      w.uuid(parseUuid(entry.at("peerId").get<std::string>()));
      break;
    case 4:
    case 5:
      writeSdp(w, entry);
      break;
    default:
      w.u16(entry.at("code").get<std::uint16_t>());
      break;
  }
  item.value = w.bytes();
  return item;
}

Item status(const Json& entry) {
  Item item;
  if (special(entry, item)) return item;
  Writer w;
  if (entry.is_object() && entry.contains("error")) {
    // 7 is the number after the last entry of kStatuses, so a new status name would collide with
    // it. This "error" is an ordinary encoded value with a text, unlike "streamError", which makes
    // the item itself an error.
    w.i32(7);
    w.text(entry["error"].get<std::string>());
  } else {
    w.i32(indexOf(kStatuses, entry.get<std::string>()));
  }
  item.value = w.bytes();
  return item;
}

// An empty list still encodes its count, four zero bytes, which is what the defaults answer with.
Bytes encodeFiles(const Json& list) {
  Writer w;
  w.i32(std::int32_t(list.size()));
  for (const auto& file : list) {
    w.text(file.at("id").get<std::string>());
    w.text(file.at("fileName").get<std::string>());
    w.u64(file.at("size").get<std::uint64_t>());
    w.text(file.at("fileType").get<std::string>());
    w.optionalText(optionalText(file, "hash"));
    w.optionalText(optionalText(file, "preview"));
    // Missing or null metadata is written as a lone 0 byte; otherwise a 1 comes before the two
    // optional times.
    const bool hasMetadata = file.contains("metadata") && !file["metadata"].is_null();
    w.boolean(hasMetadata);
    if (hasMetadata) {
      w.optionalText(optionalText(file["metadata"], "modified"));
      w.optionalText(optionalText(file["metadata"], "accessed"));
    }
  }
  return w.bytes();
}

// Reads both the top level of a script and each entry under "servers", so the same keys work in
// both places.
ConnectionScript connectionScript(const Json& json) {
  if (!json.is_object()) throw std::invalid_argument("a server's script is a JSON object");
  ConnectionScript script;
  script.helloEcho = json.value("helloEcho", false);
  script.endStream = json.value("endStream", false);
  for (const auto& entry : json.value("messages", Json::array())) {
    script.messages.push_back(message(entry));
  }
  script.connectError = optionalText(json, "connectError");
  return script;
}

}  // namespace

// The URL must match exactly, so a trailing slash makes a different server. The reference points
// into this Script and must not outlive it.
const ConnectionScript& Script::forServer(const std::string& url) const {
  const auto found = servers.find(url);
  return found == servers.end() ? connection : found->second;
}

Script Script::defaults() {
  Script script;
  script.statuses = {status(Json("sdpExchanged")), status(Json("connected"))};
  script.files = encodeFiles(Json::array());
  return script;
}

Script Script::parse(const std::string& text) {
  const Json json = Json::parse(text);
  if (!json.is_object()) throw std::invalid_argument("a script is a JSON object");
  Script script = defaults();
  script.connection = connectionScript(json);
  if (json.contains("servers")) {
    for (const auto& [url, server] : json["servers"].items()) {
      // An entry starts from an empty ConnectionScript and inherits nothing from the top level: a
      // server given as {} sends no messages and keeps its stream open.
      script.servers[url] = connectionScript(server);
    }
  }
  script.holdAccept = json.value("holdAccept", false);
  script.recordArguments = json.value("recordArguments", false);
  if (json.contains("statuses")) {
    // A list in the script replaces the default statuses instead of adding to them, so an empty
    // list leaves none.
    script.statuses.clear();
    for (const auto& entry : json["statuses"]) script.statuses.push_back(status(entry));
  }
  if (json.contains("files")) script.files = encodeFiles(json["files"]);
  script.acceptError = optionalText(json, "acceptError");
  script.filesError = optionalText(json, "filesError");
  script.keyPairError = optionalText(json, "keyPairError");
  return script;
}

}  // namespace bryndle_native
