#pragma once

#include "common/util/traced_error.h"
#include "core/ordered_map.h"
#include "core/service.h"

#include <QString>

#include <utility>

namespace bryndle {

// The receiver's answer in the making: file id to the name to save the file under, in the
// order the files were chosen. A file that is not listed is not accepted.
using ReceiveSelection = OrderedMap<QString, QString>;

// Renaming a file that is not chosen.
class NotChosenError : public TracedError {
 public:
  explicit NotChosenError(const QString& fileId)
      : TracedError(QStringLiteral("File is not selected: ") + fileId) {}
};

// The receive choice that the receive page and its options page prepare and that the
// receive controller takes when the user accepts. Every operation replaces the whole choice.
class SelectedReceivingFilesNotifier : public Service<ReceiveSelection> {
 public:
  explicit SelectedReceivingFilesNotifier(QObject* parent = nullptr)
      : Service<ReceiveSelection>({}, parent) {}

  // Every offered file under its offered name, in the given order. `files` holds records
  // with `id` and `fileName`, such as the offered files of a request.
  template <class Files>
  void setFiles(const Files& files) {
    ReceiveSelection next;
    for (const auto& file : files) next.insertOrAssign(file.id, file.fileName);
    setState(std::move(next));
  }

  // Chooses the file under its offered name; a chosen one keeps its place and gets that
  // name back.
  template <class File>
  void select(const File& file) {
    selectFile(file.id, file.fileName);
  }
  void selectFile(const QString& fileId, const QString& offeredName);

  void unselect(const QString& fileId);
  // Throws NotChosenError, leaving the choice as it is, when the file is not chosen.
  void rename(const QString& fileId, const QString& name);
  // Every chosen file gets a random UUID as its name, keeping its extension.
  void applyRandom();
  // Every chosen file gets `prefix` and a running number from 1, keeping its extension;
  // `padZero` pads the numbers to one width, `sortFirst` numbers them in the order of their
  // current names and reorders the choice so.
  void applyCounter(bool padZero, const QString& prefix, bool sortFirst);
};

}  // namespace bryndle
