/*
 * Builds the paths and full URLs of the transfer protocol's routes. Both version builders take a
 * route's last segment from one name table, and the version 1 builder makes an exception for
 * uploads. target() joins scheme, address, port, path and encoded query for a known device and
 * picks the version from it, while targetRaw() works from bare values and stays on version 1. No
 * state is kept, so the functions can be called in any order.
 */
#include "common/api_route.h"

#include <stdexcept>

namespace bryndle {

namespace {

QLatin1String routeName(ApiRoute route) {
  switch (route) {
    case ApiRoute::info:
      return QLatin1String("info");
    case ApiRoute::register_:
      return QLatin1String("register");
    case ApiRoute::upload:
      return QLatin1String("upload");
    case ApiRoute::cancel:
      return QLatin1String("cancel");
    case ApiRoute::show:
      return QLatin1String("show");
  }
  // Reached only by a value outside the enum. With no default label, a compiler's switch warning
  // can point at an enumerator that has no name here.
  return QLatin1String("info");
}

// Letters, digits and "-._~" stay; a blank is "+"; every other UTF-8 byte is "%XX".
QString formEncoded(const QString& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  QString out;
  for (const char byte : text.toUtf8()) {
    // Where char is signed, a byte above 0x7F is negative and would index before kHex below.
    // Unsigned, "é" (bytes C3 A9) becomes "%C3%A9".
    const auto c = static_cast<unsigned char>(byte);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += QLatin1Char(static_cast<char>(c));
    } else if (c == ' ') {
      out += QLatin1Char('+');
    } else {
      out += QLatin1Char('%');
      out += QLatin1Char(kHex[c >> 4]);
      out += QLatin1Char(kHex[c & 0xF]);
    }
  }
  return out;
}

QString host(const QString& address) {
  // A colon marks a bare IPv6 address, which needs brackets to keep its colons apart from the
  // port's. Names, IPv4 addresses and text already in brackets pass unchanged.
  if (!address.contains(QLatin1Char(':')) || address.startsWith(QLatin1Char('['))) return address;
  // A zone id ("fe80::1%eth0") keeps its "%" escaped inside the brackets.
  QString escaped = address;
  escaped.replace(QLatin1Char('%'), QLatin1String("%25"));
  return QLatin1Char('[') + escaped + QLatin1Char(']');
}

}  // namespace

QString v1Path(ApiRoute route) {
  // Version 1 calls the upload "send"; the other routes have the same last segment in both
  // versions.
  if (route == ApiRoute::upload) return QStringLiteral("/api/skiffra/v1/send");
  return QLatin1String("/api/skiffra/v1/") + routeName(route);
}

QString v2Path(ApiRoute route) { return QLatin1String("/api/skiffra/v2/") + routeName(route); }

bool speaksV1(const Device& device) { return device.version == QLatin1String("1.0"); }

QString transferRequestV1Path() { return QStringLiteral("/api/skiffra/v1/send-request"); }

QString transferRequestV2Path() { return QStringLiteral("/api/skiffra/v2/prepare-upload"); }

bool isTransferRequestPath(const QString& path) {
  // The leading slash makes the whole last segment count: "/x/send-request" matches,
  // "/x/resend-request" does not. A path with a query still attached fails too.
  return path.endsWith(QLatin1String("/prepare-upload")) ||
         path.endsWith(QLatin1String("/send-request"));
}

QString webPrepareDownloadPath() { return QStringLiteral("/api/skiffra/v2/prepare-download"); }

QString webDownloadPath() { return QStringLiteral("/api/skiffra/v2/download"); }

QString toText(ApiRoute route) { return QLatin1String("ApiRoute.") + routeName(route); }

QString target(ApiRoute route, const Device& device, const OrderedMap<QString, QString>& query) {
  if (!device.ip) throw std::invalid_argument("a route target needs the device's address");
  QString url = device.https ? QStringLiteral("https://") : QStringLiteral("http://");
  url += host(*device.ip);
  const int defaultPort = device.https ? 443 : 80;
  // A negative port is left out like the default one, so the scheme decides. The default follows
  // the scheme: 443 is dropped for https but written for http.
  if (device.port != defaultPort && device.port >= 0) {
    url += QLatin1Char(':') + QString::number(device.port);
  }
  url += speaksV1(device) ? v1Path(route) : v2Path(route);
  bool first = true;
  for (const auto& [key, value] : query) {
    // Pairs keep the map's iteration order, and an empty query adds not even a "?". The pairs a =
    // "x y" and b = "1" give "?a=x+y&b=1".
    url += first ? QLatin1Char('?') : QLatin1Char('&');
    first = false;
    url += formEncoded(key) + QLatin1Char('=') + formEncoded(value);
  }
  return url;
}

// An IPv6 address must arrive in its brackets, or its colons run into the port's.
QString targetRaw(ApiRoute route, const QString& address, int port, bool https) {
  return (https ? QStringLiteral("https") : QStringLiteral("http")) + QLatin1String("://") +
         address + QLatin1Char(':') + QString::number(port) + v1Path(route);
}

}  // namespace bryndle
