// The share layer of the test variant of the program: a packaged process activated as a share
// target with a text and two files, as another program would share them.
#include "share_activation.h"

namespace bryndle::runner {
namespace {

class FakeShareActivation final : public ShareActivation {
 public:
  std::optional<int> ActivationKind() override { return kShareTargetActivationKind; }
  std::optional<bool> ContainsText() override { return true; }
  std::optional<bool> ContainsUri() override { return false; }
  std::optional<bool> ContainsStorageItems() override { return true; }
  std::optional<std::u16string> ReadText(std::chrono::milliseconds) override {
    return u"Gr\u00fc\u00dfe \"aus\" K\u00f6ln \U0001F600";
  }
  std::optional<std::u16string> ReadUri(std::chrono::milliseconds) override { return std::nullopt; }
  std::optional<std::vector<std::u16string>> ReadStorageItemPaths(
      std::chrono::milliseconds) override {
    return std::vector<std::u16string>{u"C:\\shared\\a.txt", u"C:\\shared\\b c.png"};
  }
};

}  // namespace

bool HasPackageIdentity() { return true; }

std::unique_ptr<ShareActivation> CreateShareActivation() {
  return std::make_unique<FakeShareActivation>();
}

}  // namespace bryndle::runner
