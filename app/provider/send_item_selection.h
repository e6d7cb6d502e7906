#pragma once

#include <QString>

#include <vector>

#include <qcoro/qcorotask.h>

namespace bryndle {

// How a source becomes an item of the selection: a file named on the command line, or an
// attachment that another program shared with us.
enum class CrossFileConverterKind { file, sharedItem };

// The part of the selection of items to send that reading the start arguments needs. The
// selection service implements it; a failure (a file that cannot be read, a folder that
// cannot be listed) is thrown and adds nothing of that call.
class SendItemSelection {
 public:
  virtual ~SendItemSelection() = default;

  // Appends a text item; never fails.
  virtual void addMessage(QString text) = 0;
  // Converts the files one after another and appends those not selected yet.
  virtual QCoro::Task<> addFiles(std::vector<QString> paths, CrossFileConverterKind converter) = 0;
  // Appends every file below the folder that is not selected yet.
  virtual QCoro::Task<> addDirectory(QString path) = 0;
};

}  // namespace bryndle
