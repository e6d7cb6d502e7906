/*
 * Splits a raw request target at its first question mark into a path, left percent-encoded, and a
 * list of decoded query pairs. A target without a leading slash is first reduced to its path and
 * query by QUrl. Separators are looked for in the still encoded bytes and each piece is decoded
 * afterwards, so an escaped "&" or "=" stays inside its name or value.
 */
#include "provider/network/server/request_target.h"

#include <QUrl>

namespace bryndle {

namespace {

// Most components (ids, tokens) hold nothing to decode: those go straight to UTF-8.
QString decodeQueryComponent(QByteArrayView component) {
  if (!component.contains('+') && !component.contains('%')) return QString::fromUtf8(component);
  QByteArray decoded = component.toByteArray();
  // Must come before percent-decoding, so that an escaped plus survives: "a+b%2Bc" becomes "a
  // b+c".
  decoded.replace('+', ' ');
  return QString::fromUtf8(QByteArray::fromPercentEncoding(decoded));
}

QList<std::pair<QString, QString>> decodeQuery(QByteArrayView query) {
  QList<std::pair<QString, QString>> parameters;
  qsizetype start = 0;
  while (start <= query.size()) {
    qsizetype end = query.indexOf('&', start);
    if (end < 0) end = query.size();
    const QByteArrayView part = query.sliced(start, end - start);
    // Moved on before the empty check, or "a&&b" would loop on its gap forever.
    start = end + 1;
    if (part.isEmpty()) continue;
    // Only the first "=" splits: "a=b=c" gives "a" and "b=c".
    const qsizetype equals = part.indexOf('=');
    if (equals < 0) {
      parameters.append({decodeQueryComponent(part), QString()});
    } else {
      parameters.append({decodeQueryComponent(part.first(equals)),
                         decodeQueryComponent(part.sliced(equals + 1))});
    }
  }
  return parameters;
}

}  // namespace

RequestTarget parseRequestTarget(const QByteArray& rawTarget) {
  QByteArray target = rawTarget;
  if (!target.startsWith('/')) {
    // Absolute form: keep what follows the authority.
    const QUrl url = QUrl::fromEncoded(target);
    target = url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
  }
  RequestTarget result;
  const QByteArrayView view(target);
  const qsizetype question = view.indexOf('?');
  result.path = QString::fromUtf8(question < 0 ? view : view.first(question));
  if (question >= 0) result.query = decodeQuery(view.sliced(question + 1));
  return result;
}

}  // namespace bryndle
