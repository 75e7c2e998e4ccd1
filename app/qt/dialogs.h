#pragma once

#include "form_steps.h"

class QWidget;

// The desktop's own folder picker and save dialog, owned by the window.
class DesktopDialogs : public tamberlo::window::Dialogs {
 public:
  explicit DesktopDialogs(QWidget* owner = nullptr) : owner_(owner) {}
  void SetOwner(QWidget* owner) { owner_ = owner; }
  bool BrowseForFolder(const std::string& title, std::filesystem::path& folder) override;
  bool ExecuteSaveDialog(tamberlo::window::SaveDialogSettings& settings) override;

 private:
  QWidget* owner_;
};

class MessageBoxErrorDisplay : public tamberlo::window::ErrorDisplay {
 public:
  void ShowError(const std::string& title, const std::string& message) override;
  void ShowWarning(const std::string& title, const std::string& message) override;
  // With the warning icon and the buttons Yes (the default) and No (Escape).
  bool AskWarning(const std::string& title, const std::string& message) override;
};
