#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace bryndle {

// The two methods the router knows; an incoming method is compared exactly with their texts.
enum class HttpMethod { get, post };

inline QString httpMethodText(HttpMethod method) {
  return method == HttpMethod::get ? QStringLiteral("GET") : QStringLiteral("POST");
}

inline std::optional<HttpMethod> httpMethodFromText(QStringView text) {
  if (text == QLatin1String("GET")) return HttpMethod::get;
  if (text == QLatin1String("POST")) return HttpMethod::post;
  return std::nullopt;
}

}  // namespace bryndle
