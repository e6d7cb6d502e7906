#include "provider/selected_sending_files_notifier.h"

#include <QMultiHash>

#include <stdexcept>
#include <string>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/uuid.h"

namespace bryndle {
namespace {

void checkIndex(qsizetype index, std::size_t size, bool insert) {
  const auto limit = static_cast<qsizetype>(size) + (insert ? 1 : 0);
  if (index < 0 || index >= limit) {
    throw std::out_of_range("Index " + std::to_string(index) + " is outside the selection of " +
                            std::to_string(size) + " items");
  }
}

}  // namespace

namespace selection_detail {

SendingSelection appendNew(const SendingSelection& current, std::vector<CrossFile> added) {
  SendingSelection next = current;
  for (auto& item : added) {
    bool selected = false;
    for (const auto& existing : current) selected = selected || existing.isSameFile(item);
    if (!selected) next.push_back(std::move(item));
  }
  return next;
}

}  // namespace selection_detail

QCoro::Task<> AddDirectoryAction::reduce(ServiceRef<SendingSelection> service) {
  const QString folder = path;
  Logger(logger_names::selectedSendingFiles).info(QStringLiteral("Reading files in ") + folder);
  auto listing = listDirectoryFiles(folder);
  std::vector<CrossFile> found = co_await std::move(listing);
  if (!service.alive()) co_return;
  service.setState(selection_detail::appendNew(service.state(), std::move(found)));
}

SendingSelection AddMessageAction::reduce(const SendingSelection& state) const {
  const QByteArray utf8 = text.toUtf8();
  CrossFile message{
      .name = uuidV4() + QStringLiteral(".txt"),
      .fileType = FileType::text,
      .size = utf8.size(),
      .bytes = utf8,
  };
  SendingSelection next = state;
  if (!index) {
    next.push_back(std::move(message));
    return next;
  }
  checkIndex(*index, state.size(), true);
  next.insert(next.begin() + *index, std::move(message));
  return next;
}

SendingSelection AddBinaryAction::reduce(const SendingSelection& state) const {
  SendingSelection next = state;
  next.push_back(CrossFile{
      .name = name,
      .fileType = FileType::image,
      .size = bytes.size(),
      .thumbnail = bytes,
      .bytes = bytes,
  });
  return next;
}

SendingSelection RemoveSelectedFileAction::reduce(const SendingSelection& state) const {
  checkIndex(index, state.size(), false);
  SendingSelection next = state;
  next.erase(next.begin() + index);
  return next;
}

SendingSelection RemoveSentItemsAction::reduce(const SendingSelection& state) const {
  // By name first, so that a selection of thousands is not compared item by item.
  QMultiHash<QString, const CrossFile*> sent;
  sent.reserve(static_cast<qsizetype>(items.size()));
  for (const CrossFile& item : items) sent.insert(item.name, &item);
  SendingSelection next;
  next.reserve(state.size());
  for (const CrossFile& item : state) {
    bool wasSent = false;
    for (auto it = sent.constFind(item.name); it != sent.cend() && it.key() == item.name; ++it)
      wasSent = wasSent || **it == item;
    if (!wasSent) next.push_back(item);
  }
  return next;
}

void SelectedSendingFilesNotifier::dispatch(const RemoveSentItemsAction& action) {
  Service<SendingSelection>::dispatch(action);
  if (state().empty() && clearCache_) clearCache_();
}

void SelectedSendingFilesNotifier::dispatch(RemoveSelectedFileAction action) {
  Service<SendingSelection>::dispatch(action);
  if (state().empty() && clearCache_) clearCache_();
}

void SelectedSendingFilesNotifier::dispatch(UpdateMessageAction action) {
  // The message keeps its place; only its name changes.
  dispatch(RemoveSelectedFileAction{action.index});
  Service<SendingSelection>::dispatch(AddMessageAction{action.text, action.index});
}

void SelectedSendingFilesNotifier::dispatch(ClearSelectionAction) {
  setState({});
  if (clearCache_) clearCache_();
}

void SelectedSendingFilesNotifier::addMessage(QString text) {
  Service<SendingSelection>::dispatch(AddMessageAction{std::move(text)});
}

QCoro::Task<> SelectedSendingFilesNotifier::addFiles(std::vector<QString> paths,
                                                     CrossFileConverterKind converter) {
  AddFilesAction<QString> action{
      std::move(paths),
      converter == CrossFileConverterKind::sharedItem ? &CrossFileConverters::convertSharedItem
                                                      : &CrossFileConverters::convertFile,
  };
  co_await dispatchAsync(std::move(action));
}

QCoro::Task<> SelectedSendingFilesNotifier::addDirectory(QString path) {
  AddDirectoryAction action{std::move(path)};
  co_await dispatchAsync(std::move(action));
}

}  // namespace bryndle
