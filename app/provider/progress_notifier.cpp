#include "provider/progress_notifier.h"

namespace bryndle {

void ProgressNotifier::setProgress(const QString& sessionId, const QString& fileId,
                                   double progress) {
  progress_[sessionId][fileId] = progress;
  Q_EMIT fileChanged(sessionId, fileId);
  Q_EMIT changed();
}

double ProgressNotifier::getProgress(const QString& sessionId, const QString& fileId) const {
  const auto session = progress_.constFind(sessionId);
  if (session == progress_.constEnd()) return 0;
  return session->value(fileId, 0);
}

void ProgressNotifier::removeSession(const QString& sessionId) {
  progress_.remove(sessionId);
  Q_EMIT fileChanged(sessionId, QString());
  Q_EMIT changed();
}

}  // namespace bryndle
