#pragma once

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace bryndle {

// Pictures of files for the rows of a long list, which draws only the rows on screen. A row
// asks for its picture when it is drawn; the first ask starts decoding it, scaled, on a
// worker thread, and `decoded` tells the list to draw again. The most recently decoded
// pictures are kept, so scrolling through 20,000 files holds only `capacity` of them.
class ThumbnailCache : public QObject {
  Q_OBJECT
 public:
  struct Source {
    QString key;  // names the file and where its picture comes from
    std::optional<QByteArray> bytes;
    std::optional<QString> path;
  };

  explicit ThumbnailCache(int edge, int capacity = 300, QObject* parent = nullptr);

  // The decoded picture (a null image when the source is no picture: draw the icon), or
  // nothing while it is still being decoded.
  std::optional<QImage> picture(const Source& source);
  int decodingCount() const { return static_cast<int>(pending_.size()); }

 Q_SIGNALS:
  void decoded(const QString& key);

 private:
  void store(const QString& key, QImage image);

  int edge_;
  QCache<QString, QImage> pictures_;
  QSet<QString> pending_;
};

}  // namespace bryndle
