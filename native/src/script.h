#pragma once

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

// What the stand-in answers, as set by a test or by the script file of a scripted run.
struct Script {
  // The first message of every connection: a hello whose client echoes what the host sent.
  bool helloEcho = false;
  std::vector<Item> messages;
  // Whether a connection's stream ends after its messages, or stays open.
  bool endStream = false;
  // Keeps the last arguments of every call for tests; they hold private keys, so this is
  // off unless a script turns it on.
  bool recordArguments = false;
  std::optional<std::string> connectError;
  std::optional<std::string> acceptError;
  std::optional<std::string> filesError;
  std::optional<std::string> keyPairError;
  std::vector<Item> statuses;
  Bytes files;  // an encoded list of FileDto

  static Script defaults();
  // Throws std::exception on anything that is not a valid script.
  static Script parse(const std::string& json);
};

}  // namespace bryndle_native
