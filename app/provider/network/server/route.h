/*
 * Pairs a method with a path as a lookup key for Qt's and the standard hash containers, hashing
 * the same two fields that equality compares, so that equal routes hash alike.
 */
#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <functional>

#include "provider/network/server/http_method.h"

namespace bryndle {

// The key of the route table.
struct Route {
  HttpMethod method = HttpMethod::get;
  QString path;

  bool operator==(const Route&) const = default;
};

inline size_t qHash(const Route& route, size_t seed = 0) noexcept {
  return qHashMulti(seed, static_cast<int>(route.method), route.path);
}

}  // namespace bryndle

template <>
struct std::hash<bryndle::Route> {
  std::size_t operator()(const bryndle::Route& route) const noexcept {
    return bryndle::qHash(route);
  }
};
