#pragma once

#include "core/service.h"

#include <QHash>
#include <QString>

namespace bryndle {

// Session id to file id to the share of the file transferred, between 0 and 1.
using ProgressTable = QHash<QString, QHash<QString, double>>;

// The progress of every file of every running transfer, sending and receiving. It is told
// of every progress report, so it changes its table in place instead of copying it each
// time, and then tells its watchers.
class ProgressNotifier : public ServiceBase {
  Q_OBJECT
 public:
  explicit ProgressNotifier(QObject* parent = nullptr) : ServiceBase(parent) {}

  const ProgressTable& state() const { return progress_; }

  void setProgress(const QString& sessionId, const QString& fileId, double progress);
  // 0 when nothing is stored for the file.
  double getProgress(const QString& sessionId, const QString& fileId) const;
  void removeSession(const QString& sessionId);

  // Calls `callback(table)` after every change for as long as `context` lives.
  template <class F>
  QMetaObject::Connection watch(QObject* context, F callback) {
    return QObject::connect(this, &ServiceBase::changed, context,
                            [this, callback = std::move(callback)] { callback(progress_); });
  }

 Q_SIGNALS:
  // Before `changed`: which file's progress was set, so that a watcher of thousands of files
  // need not look at every one. An empty file id: the whole session changed (it was removed).
  void fileChanged(const QString& sessionId, const QString& fileId);

 private:
  ProgressTable progress_;
};

}  // namespace bryndle
