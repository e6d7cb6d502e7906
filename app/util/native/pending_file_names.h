#pragma once

#include <QSet>
#include <QString>

#include <mutex>

namespace bryndle {

// The final names held by the files being received, on the saver's thread and its owner's
// alike. A file under way is written under a temporary name and takes its final name only when
// it is whole, so nothing stands there on the disk meanwhile: a second upload of that name must
// learn here that the name is taken.
class PendingFileNames {
 public:
  struct Choice {
    int count = 1;  // the candidate's number in the free-name search
    QString fileName;
    QString path;
  };

  // The first candidate of `fileName` in `folder`, from number `fromCount` on, that no file
  // under way holds and that is not one of our temporary names; held until released.
  Choice hold(const QString& folder, const QString& fileName, int fromCount = 1);
  void release(const QString& path);

 private:
  std::mutex mutex_;
  QSet<QString> paths_;
};

}  // namespace bryndle
