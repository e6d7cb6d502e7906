#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wire.h"

namespace bryndle_native {

// One item of a stream: an encoded value, or an error text.
struct Item {
  bool isError = false;
  Bytes value;
  std::string error;
};

// What one connection reports: the script's own, or that of the server it was opened to.
struct ConnectionScript {
  // The first message: a hello whose client echoes what the host sent.
  bool helloEcho = false;
  std::vector<Item> messages;
  // Whether the stream ends after its messages, or stays open.
  bool endStream = false;
  std::optional<std::string> connectError;
};

// What the stand-in answers, as set by a test or by the script file of a scripted run.
struct Script {
  // Connections to a server without an entry in `servers`.
  ConnectionScript connection;
  // By server URL, exactly as the host names it.
  std::map<std::string, ConnectionScript> servers;
  // Answers to acceptOffer wait until a test releases them.
  bool holdAccept = false;
  // Keeps the last arguments of every call for tests; they hold private keys, so this is
  // off unless a script turns it on.
  bool recordArguments = false;
  std::optional<std::string> acceptError;
  std::optional<std::string> filesError;
  std::optional<std::string> keyPairError;
  std::vector<Item> statuses;
  Bytes files;  // an encoded list of FileDto

  const ConnectionScript& forServer(const std::string& url) const;

  static Script defaults();
  // Throws std::exception on anything that is not a valid script.
  static Script parse(const std::string& json);
};

}  // namespace bryndle_native
