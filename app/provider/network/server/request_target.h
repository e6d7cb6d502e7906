#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace bryndle {

// The request target split into what the router and the handlers read.
struct RequestTarget {
  // Exactly as sent, without the query: no decoding, no case folding, no slash trimming.
  QString path;
  // Decoded pairs in order: "+" is a blank, then percent-decoding, then UTF-8.
  QList<std::pair<QString, QString>> query;
};

// Takes origin form ("/path?query") and absolute form ("http://host/path?query").
RequestTarget parseRequestTarget(const QByteArray& target);

}  // namespace bryndle
