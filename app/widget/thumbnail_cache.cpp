/*
 * Decodes pictures on the global thread pool and keeps them by key in a bounded cache. picture
 * answers from the cache or queues a decode; store then runs on the application's thread, moves
 * the key from pending_ to pictures_ and emits decoded, after which the caller can ask again.
 */
#include "widget/thumbnail_cache.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>

#include "widget/thumbnails.h"

namespace bryndle {

ThumbnailCache::ThumbnailCache(int edge, int capacity, QObject* parent)
    : QObject(parent), edge_(edge), pictures_(capacity) {}

std::optional<QImage> ThumbnailCache::picture(const Source& source) {
  if (const QImage* known = pictures_.object(source.key)) return *known;
  if (!source.bytes && !source.path) return QImage();
  // A row may ask at each repaint; a key still being decoded must not start a second task.
  if (pending_.contains(source.key)) return std::nullopt;
  pending_.insert(source.key);
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  QPointer<ThumbnailCache> self(this);
  QThreadPool::globalInstance()->start([self, source, edge = edge_, ratio] {
    QImage image = source.bytes ? decodeThumbnail(*source.bytes, edge, ratio)
                                : decodeThumbnailFile(*source.path, edge, ratio);
    image.setDevicePixelRatio(ratio);
    // Back on the window's thread; a cache that went away meanwhile drops the picture.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [self, key = source.key, image = std::move(image)]() mutable {
          if (self) self->store(key, std::move(image));
        },
        Qt::QueuedConnection);
  });
  return std::nullopt;
}

void ThumbnailCache::store(const QString& key, QImage image) {
  pending_.remove(key);
  // A failed decode is kept too, as a null image, so it is not retried while cached.
  pictures_.insert(key, new QImage(std::move(image)));
  Q_EMIT decoded(key);
}

}  // namespace bryndle
