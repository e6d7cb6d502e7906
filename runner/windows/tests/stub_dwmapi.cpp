// Stands in for the system's window-manager library in the test prefix and records the
// title-bar attributes the program sets.
#include "test_record.h"

extern "C" HRESULT WINAPI DwmSetWindowAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size) {
  if (size == sizeof(BOOL) && value) {
    bryndle::runner::test::Record("dwm attribute=%lu value=%d",
                                  static_cast<unsigned long>(attribute),
                                  *static_cast<const BOOL*>(value));
  } else {
    bryndle::runner::test::Record("dwm attribute=%lu size=%lu",
                                  static_cast<unsigned long>(attribute),
                                  static_cast<unsigned long>(size));
  }
  return S_OK;
}
