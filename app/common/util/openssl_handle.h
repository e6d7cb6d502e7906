#pragma once

#include <memory>

namespace bryndle {

// Frees an OpenSSL object with the library's own function for its kind.
template <auto Free>
struct OpenSslFree {
  template <class T>
  void operator()(T* handle) const {
    Free(handle);
  }
};

// An owned OpenSSL object: OpenSslHandle<X509, X509_free>.
template <class T, auto Free>
using OpenSslHandle = std::unique_ptr<T, OpenSslFree<Free>>;

}  // namespace bryndle
