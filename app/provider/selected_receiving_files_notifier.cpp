#include "provider/selected_receiving_files_notifier.h"

#include "common/util/file_path_string_ext.h"

#include <QUuid>

#include <algorithm>

namespace bryndle {

namespace {

qsizetype indexOf(const ReceiveSelection& selection, const QString& fileId) {
  for (qsizetype i = 0; i < selection.size(); ++i) {
    if (selection.at(i).fileId == fileId) return i;
  }
  return -1;
}

}  // namespace

std::optional<QString> chosenFileName(const ReceiveSelection& selection, const QString& fileId) {
  const qsizetype index = indexOf(selection, fileId);
  if (index < 0) return std::nullopt;
  return selection.at(index).fileName;
}

void SelectedReceivingFilesNotifier::selectFile(const QString& fileId,
                                                const QString& offeredName) {
  ReceiveSelection next = state();
  if (const qsizetype index = indexOf(next, fileId); index >= 0) {
    next[index].fileName = offeredName;
  } else {
    next.append({fileId, offeredName});
  }
  setState(std::move(next));
}

void SelectedReceivingFilesNotifier::unselect(const QString& fileId) {
  ReceiveSelection next = state();
  next.removeIf([&fileId](const ReceiveChoice& choice) { return choice.fileId == fileId; });
  setState(std::move(next));
}

void SelectedReceivingFilesNotifier::rename(const QString& fileId, const QString& name) {
  const qsizetype index = indexOf(state(), fileId);
  if (index < 0) throw NotChosenError(fileId);
  ReceiveSelection next = state();
  next[index].fileName = name;
  setState(std::move(next));
}

void SelectedReceivingFilesNotifier::applyRandom() {
  ReceiveSelection next = state();
  for (ReceiveChoice& choice : next) {
    choice.fileName = QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.' +
                      extension(choice.fileName);
  }
  setState(std::move(next));
}

void SelectedReceivingFilesNotifier::applyCounter(bool padZero, const QString& prefix,
                                                  bool sortFirst) {
  ReceiveSelection next = state();
  if (sortFirst) {
    // QString orders by UTF-16 code units: plain character-code order.
    std::stable_sort(next.begin(), next.end(),
                     [](const ReceiveChoice& a, const ReceiveChoice& b) {
                       return a.fileName < b.fileName;
                     });
  }
  const qsizetype width = QString::number(next.size()).size();
  for (qsizetype i = 0; i < next.size(); ++i) {
    QString number = QString::number(i + 1);
    if (padZero) number = number.rightJustified(width, u'0');
    next[i].fileName = prefix + number + u'.' + extension(next.at(i).fileName);
  }
  setState(std::move(next));
}

}  // namespace bryndle
