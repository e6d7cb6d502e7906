/*
 * Serves a fixed list of files to a view and asks the rowState_ callback for the live state on
 * each read, so state changes need a repaint, not a model change.
 */
#include "pages/progress_files_model.h"

#include "widget/controls.h"

namespace bryndle {

ProgressFilesModel::ProgressFilesModel(
    std::function<ProgressRowState(const ProgressFile&)> rowState, QObject* parent)
    : QAbstractListModel(parent), rowState_(std::move(rowState)) {}

void ProgressFilesModel::setFiles(std::vector<ProgressFile> files) {
  beginResetModel();
  files_ = std::move(files);
  endResetModel();
}

int ProgressFilesModel::rowCount(const QModelIndex& parent) const {
  // A list has no children: a valid parent must give 0, or views would see a tree.
  return parent.isValid() ? 0 : static_cast<int>(files_.size());
}

ProgressRowState ProgressFilesModel::rowState(int row) const {
  return rowState_(files_.at(static_cast<std::size_t>(row)));
}

QVariant ProgressFilesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole) return rowState(index.row()).name;
  if (role == fileRole) return files_.at(static_cast<std::size_t>(index.row())).id;
  if (role == Qt::ToolTipRole) {
    const ProgressRowState state = rowState(index.row());
    // Without an error the empty QVariant means no tooltip.
    return state.errorMessage ? literalToolTip(*state.errorMessage) : QVariant();
  }
  return {};
}

}  // namespace bryndle
