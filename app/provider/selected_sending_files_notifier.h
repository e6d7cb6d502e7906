#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/service.h"
#include "model/cross_file.h"
#include "provider/cross_file_converters.h"
#include "provider/send_item_selection.h"

namespace bryndle {

// The items chosen for sending, in the order they were added.
using SendingSelection = std::vector<CrossFile>;

// Converts the sources one after another and appends, in order, those that are not the same
// file as an item selected when the conversions end. Items of one call are not compared with
// each other. A conversion that fails adds nothing of the call and reaches the caller.
template <class Source>
struct AddFilesAction {
  std::vector<Source> files{};
  std::function<QCoro::Task<CrossFile>(Source)> converter{};

  QCoro::Task<> reduce(ServiceRef<SendingSelection> service);
};

// Appends every file below the folder that is not selected yet (see listDirectoryFiles).
struct AddDirectoryAction {
  QString path{};

  QCoro::Task<> reduce(ServiceRef<SendingSelection> service);
};

// A text item "<uuid>.txt" holding the text's UTF-8 bytes, put at `index` or appended. An
// index outside 0..size throws std::out_of_range.
struct AddMessageAction {
  QString text{};
  std::optional<qsizetype> index{};

  SendingSelection reduce(const SendingSelection& state) const;
};

// An image held in memory (pasted from the clipboard), which is also its own thumbnail.
struct AddBinaryAction {
  QByteArray bytes{};
  QString name{};

  SendingSelection reduce(const SendingSelection& state) const;
};

// Removes the item at `index`; outside the selection it throws std::out_of_range.
struct RemoveSelectedFileAction {
  qsizetype index = 0;

  SendingSelection reduce(const SendingSelection& state) const;
};

// Replaces the message at `index` with a new one at the same place.
struct UpdateMessageAction {
  QString text{};
  qsizetype index = 0;
};

struct ClearSelectionAction {};

// Removes the items equal to one of `items` (the ones a finished transfer sent); what was
// added since stays.
struct RemoveSentItemsAction {
  std::vector<CrossFile> items;

  SendingSelection reduce(const SendingSelection& state) const;
};

// The selection of items to send. Removing the last item and clearing also start the cleanup
// of the files that pickers copied into the cache, through the hook given at construction.
class SelectedSendingFilesNotifier : public Service<SendingSelection>, public SendItemSelection {
 public:
  using ClearCache = std::function<void()>;

  explicit SelectedSendingFilesNotifier(ClearCache clearCache = {}, QObject* parent = nullptr)
      : Service<SendingSelection>({}, parent), clearCache_(std::move(clearCache)) {}

  // Start-up sets the hook to the cleanup (ClearCacheAction), which lives with the screens.
  void setClearCache(ClearCache clearCache) { clearCache_ = std::move(clearCache); }

  using Service<SendingSelection>::dispatch;
  // These start the cache cleanup afterwards when the selection is empty, so they are not
  // plain reductions.
  void dispatch(RemoveSelectedFileAction action);
  void dispatch(UpdateMessageAction action);
  void dispatch(ClearSelectionAction action);
  void dispatch(const RemoveSentItemsAction& action);

  void addMessage(QString text) override;
  QCoro::Task<> addFiles(std::vector<QString> paths, CrossFileConverterKind converter) override;
  QCoro::Task<> addDirectory(QString path) override;

 private:
  ClearCache clearCache_;
};

namespace selection_detail {
// The items of `added` that are not the same file as one in `current`, appended to it.
SendingSelection appendNew(const SendingSelection& current, std::vector<CrossFile> added);
}  // namespace selection_detail

template <class Source>
QCoro::Task<> AddFilesAction<Source>::reduce(ServiceRef<SendingSelection> service) {
  const std::vector<Source> sources = files;
  const auto convert = converter;
  std::vector<CrossFile> converted;
  converted.reserve(sources.size());
  for (const Source& source : sources) {
    // Made apart from the co_await: GCC 12 may destroy a temporary inside one twice.
    auto conversion = convert(source);
    converted.push_back(co_await std::move(conversion));
  }
  if (!service.alive()) co_return;
  service.setState(selection_detail::appendNew(service.state(), std::move(converted)));
}

}  // namespace bryndle
