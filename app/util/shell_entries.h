#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

namespace bryndle {

class AutoStartHelper;
class ContextMenuHelper;
class RunRegistry;
class ShellLinkWriter;

// The entries the program keeps in the desktop shell: the autostart entry (optionally with
// the hidden start) and the Send-to entry. Each operation answers false where it failed,
// after logging why; none lets an error through.
class ShellEntries {
 public:
  virtual ~ShellEntries() = default;

  virtual QCoro::Task<bool> enableAutoStart(bool startHidden) = 0;
  virtual QCoro::Task<bool> disableAutoStart() = 0;
  virtual QCoro::Task<bool> isAutoStartEnabled() = 0;
  virtual QCoro::Task<bool> isAutoStartHidden() = 0;

  virtual QCoro::Task<bool> enableContextMenu() = 0;
  virtual QCoro::Task<bool> disableContextMenu() = 0;
  virtual QCoro::Task<bool> isContextMenuEnabled() = 0;
};

// This system's entries: the Run value and the Send-to shortcut on Windows, the XDG
// autostart file on Linux (which has no Send-to menu: those calls answer false).
class SystemShellEntries final : public ShellEntries {
 public:
  SystemShellEntries();
  ~SystemShellEntries() override;

  QCoro::Task<bool> enableAutoStart(bool startHidden) override;
  QCoro::Task<bool> disableAutoStart() override;
  QCoro::Task<bool> isAutoStartEnabled() override;
  QCoro::Task<bool> isAutoStartHidden() override;

  QCoro::Task<bool> enableContextMenu() override;
  QCoro::Task<bool> disableContextMenu() override;
  QCoro::Task<bool> isContextMenuEnabled() override;

 private:
  std::unique_ptr<RunRegistry> registry_;
  std::unique_ptr<ShellLinkWriter> linkWriter_;
  std::unique_ptr<AutoStartHelper> autoStart_;
  std::unique_ptr<ContextMenuHelper> contextMenu_;
};

}  // namespace bryndle
