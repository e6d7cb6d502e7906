#include "provider/selected_receiving_files_notifier.h"

#include "common/util/windows_file_name.h"

#include <QUuid>

#include <algorithm>
#include <vector>

namespace bryndle {
namespace {

// `stem` and the extension of the file's current name, the extension left out when it would
// make a name that a folder cannot hold (an offered name such as "a.b:c"); the current name
// stays when even the stem alone is not a valid name.
QString generatedName(const QString& stem, const QString& currentName) {
  const QString withExtension = stem + u'.' + lastSegmentExtension(currentName);
  if (isValidWindowsFileName(withExtension)) return withExtension;
  const QString bare = stem + u'.';
  return isValidWindowsFileName(bare) ? bare : currentName;
}

}  // namespace

void SelectedReceivingFilesNotifier::selectFile(const QString& fileId, const QString& offeredName) {
  ReceiveSelection next = state();
  next.insertOrAssign(fileId, offeredName);
  setState(std::move(next));
}

void SelectedReceivingFilesNotifier::unselect(const QString& fileId) {
  ReceiveSelection next = state();
  next.erase(fileId);
  setState(std::move(next));
}

void SelectedReceivingFilesNotifier::rename(const QString& fileId, const QString& name) {
  if (!state().contains(fileId)) throw NotChosenError(fileId);
  ReceiveSelection next = state();
  next.insertOrAssign(fileId, name);
  setState(std::move(next));
}

void SelectedReceivingFilesNotifier::applyRandom() {
  ReceiveSelection next;
  for (const auto& [fileId, name] : state()) {
    next.insertOrAssign(fileId,
                        generatedName(QUuid::createUuid().toString(QUuid::WithoutBraces), name));
  }
  setState(std::move(next));
}

void SelectedReceivingFilesNotifier::applyCounter(bool padZero, const QString& prefix,
                                                  bool sortFirst) {
  std::vector<std::pair<QString, QString>> chosen(state().begin(), state().end());
  if (sortFirst) {
    // QString orders by UTF-16 code units: plain character-code order.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
  }
  const qsizetype width = QString::number(chosen.size()).size();
  ReceiveSelection next;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    QString number = QString::number(i + 1);
    if (padZero) number = number.rightJustified(width, u'0');
    next.insertOrAssign(chosen[i].first, generatedName(prefix + number, chosen[i].second));
  }
  setState(std::move(next));
}

}  // namespace bryndle
