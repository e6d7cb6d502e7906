#include "provider/network/server/request_target.h"

#include <QUrl>

namespace bryndle {

namespace {

QString decodeQueryComponent(QByteArray component) {
  component.replace('+', ' ');
  return QString::fromUtf8(QByteArray::fromPercentEncoding(component));
}

QList<std::pair<QString, QString>> decodeQuery(const QByteArray& query) {
  QList<std::pair<QString, QString>> parameters;
  for (const QByteArray& part : query.split('&')) {
    if (part.isEmpty()) continue;
    const qsizetype equals = part.indexOf('=');
    if (equals < 0) {
      parameters.append({decodeQueryComponent(part), QString()});
    } else {
      parameters.append(
          {decodeQueryComponent(part.left(equals)), decodeQueryComponent(part.mid(equals + 1))});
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
  const qsizetype question = target.indexOf('?');
  result.path = QString::fromUtf8(question < 0 ? target : target.left(question));
  if (question >= 0) result.query = decodeQuery(target.mid(question + 1));
  return result;
}

}  // namespace bryndle
