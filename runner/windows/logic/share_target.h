#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace bryndle::runner {

// How the process was activated and what the share operation's data offers. The Windows
// implementation reads the activation arguments and the data package and waits, bounded, for
// each read; a read that fails, is cancelled or takes too long answers nothing.
class ShareActivation {
 public:
  virtual ~ShareActivation() = default;

  // The activation kind; nothing when the instance has no activation arguments.
  virtual std::optional<int> ActivationKind() = 0;

  // Whether the shared data offers a format; nothing when that cannot be told.
  virtual std::optional<bool> ContainsText() = 0;
  virtual std::optional<bool> ContainsUri() = 0;
  virtual std::optional<bool> ContainsStorageItems() = 0;

  // Each read waits at most `bound` for its answer.
  virtual std::optional<std::u16string> ReadText(std::chrono::milliseconds bound) = 0;
  virtual std::optional<std::u16string> ReadUri(std::chrono::milliseconds bound) = 0;
  virtual std::optional<std::vector<std::u16string>> ReadStorageItemPaths(
      std::chrono::milliseconds bound) = 0;
};

inline constexpr int kShareTargetActivationKind = 2;
// The shared data comes from another program that may never answer; a read that takes longer
// counts as failed. Generous, since a large list of items is read from disk.
inline constexpr std::chrono::milliseconds kSharedDataReadBound{10000};

// The share JSON, or nothing when the process was not activated as a share target or any read
// failed: the program then starts as after an ordinary start.
std::optional<std::u16string> BuildShareTargetJson(ShareActivation& activation);

}  // namespace bryndle::runner
