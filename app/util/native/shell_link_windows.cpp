/*
 * Writes a shortcut through the shell's COM link object: create it, set its target, ask the same
 * object for its file interface, save. A failed HRESULT at any of these steps becomes a
 * ShellLinkError, and the locals' destructors then release whatever was already acquired.
 */
#if defined(_WIN32)

#include "util/native/shell_link_windows.h"

#include <QDir>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

namespace bryndle {

namespace {

template <class T>
class ComPointer {
 public:
  ~ComPointer() {
    if (pointer_) pointer_->Release();
  }
  T** out() { return &pointer_; }
  T* operator->() const { return pointer_; }
  T* get() const { return pointer_; }

 private:
  T* pointer_ = nullptr;
};

void check(HRESULT result, const char* what) {
  if (FAILED(result)) throw ShellLinkError(std::string(what) + ": " + std::to_string(long(result)));
}

}  // namespace

void WindowsShellLinkWriter::createShortcut(const QString& linkPath, const QString& targetPath) {
  const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE, meaning COM was already initialised on this thread, counts as success and needs its
  // own CoUninitialize. A failed call must not be balanced by one.
  const bool mustUninitialize = SUCCEEDED(initialized);
  // Declared before the COM pointers so that it is destroyed after them: the interfaces are
  // released while COM is still up.
  struct Uninitialize {
    bool active;
    ~Uninitialize() {
      if (active) CoUninitialize();
    }
  } uninitialize{mustUninitialize};

  ComPointer<IShellLinkW> link;
  check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                         reinterpret_cast<void**>(link.out())),
        "Cannot create a shell link");
  const std::wstring target = QDir::toNativeSeparators(targetPath).toStdWString();
  check(link->SetPath(target.c_str()), "Cannot set the shortcut's target");
  ComPointer<IPersistFile> file;
  check(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out())),
        "Cannot save the shortcut");
  const std::wstring path = QDir::toNativeSeparators(linkPath).toStdWString();
  check(file->Save(path.c_str(), TRUE), "Cannot save the shortcut");
}

}  // namespace bryndle

#endif
