/*
 * Joins the autostart and context menu helpers behind one interface. The constructor builds the
 * platform back ends and hands them to the helpers' environments, and every operation then passes
 * straight to one helper, returning its task.
 */
#include "util/shell_entries.h"

#include "util/auto_start_helper.h"
#include "util/context_menu_helper.h"
#include "util/native/run_registry.h"
#include "util/native/shell_link.h"

namespace bryndle {

// The helpers' environments receive raw pointers to the registry and the link writer, so the
// member order in the class matters: back ends are built first and destroyed last. The link writer
// is null outside Windows.
SystemShellEntries::SystemShellEntries()
    : registry_(createRunRegistry()),
      linkWriter_(createShellLinkWriter()),
      autoStart_(std::make_unique<AutoStartHelper>(AutoStartEnvironment::system(registry_.get()))),
      contextMenu_(
          std::make_unique<ContextMenuHelper>(ContextMenuEnvironment::system(linkWriter_.get()))) {}

// Defined here because the header only forward-declares the types its unique_ptrs must delete.
SystemShellEntries::~SystemShellEntries() = default;

QCoro::Task<bool> SystemShellEntries::enableAutoStart(bool startHidden) {
  return autoStart_->enableAutoStart(startHidden);
}
QCoro::Task<bool> SystemShellEntries::disableAutoStart() { return autoStart_->disableAutoStart(); }
QCoro::Task<bool> SystemShellEntries::isAutoStartEnabled() {
  return autoStart_->isAutoStartEnabled();
}
QCoro::Task<bool> SystemShellEntries::isAutoStartHidden() {
  return autoStart_->isAutoStartHidden();
}

QCoro::Task<bool> SystemShellEntries::enableContextMenu() {
  return contextMenu_->enableContextMenu();
}
QCoro::Task<bool> SystemShellEntries::disableContextMenu() {
  return contextMenu_->disableContextMenu();
}
QCoro::Task<bool> SystemShellEntries::isContextMenuEnabled() {
  return contextMenu_->isContextMenuEnabled();
}

}  // namespace bryndle
