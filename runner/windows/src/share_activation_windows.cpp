#include <windows.h>

#include "share_activation.h"
#include "system_library.h"

namespace bryndle::runner {
namespace {

constexpr UINT32 kPackageNameCapacity = 1024;

// The activation arguments and the shared data package are Windows Runtime objects that only a
// packaged install receives, and the cross toolchain this program is built with declares none
// of their interfaces. This build therefore reads no share: a share-target start goes on as an
// ordinary start, which is what any failed read leads to as well.
class UnreadableShareActivation final : public ShareActivation {
 public:
  std::optional<int> ActivationKind() override { return std::nullopt; }
  std::optional<bool> ContainsText() override { return std::nullopt; }
  std::optional<bool> ContainsUri() override { return std::nullopt; }
  std::optional<bool> ContainsStorageItems() override { return std::nullopt; }
  std::optional<std::u16string> ReadText(std::chrono::milliseconds) override {
    return std::nullopt;
  }
  std::optional<std::u16string> ReadUri(std::chrono::milliseconds) override { return std::nullopt; }
  std::optional<std::vector<std::u16string>> ReadStorageItemPaths(
      std::chrono::milliseconds) override {
    return std::nullopt;
  }
};

}  // namespace

bool HasPackageIdentity() {
  // Windows 8 and later; looked up so that the program still starts on Windows 7.
  SystemLibrary kernel32(L"kernel32.dll");
  using Function = LONG(WINAPI*)(UINT32*, PWSTR);
  const auto full_name = kernel32.Find<Function>("GetCurrentPackageFullName");
  if (!full_name) return false;
  UINT32 length = kPackageNameCapacity;
  wchar_t name[kPackageNameCapacity];
  return full_name(&length, name) == ERROR_SUCCESS;
}

std::unique_ptr<ShareActivation> CreateShareActivation() {
  return std::make_unique<UnreadableShareActivation>();
}

}  // namespace bryndle::runner
