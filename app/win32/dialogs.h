#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "form_steps.h"

// The shell's folder picker: true when a folder was chosen and its
// file-system path obtained into path (260 UTF-16 units).
bool BrowseForFolder(HWND owner, const wchar_t* title, wchar_t* path);

// The system's folder picker and save dialog, owned by the window.
class Win32Dialogs : public tamberlo::window::Dialogs {
 public:
  void SetOwner(HWND owner) { owner_ = owner; }
  bool BrowseForFolder(const std::string& title, std::filesystem::path& folder) override;
  bool ExecuteSaveDialog(tamberlo::window::SaveDialogSettings& settings) override;

 private:
  HWND owner_ = nullptr;
};

// A message box with the stop icon and OK.
class MessageBoxErrorDisplay : public tamberlo::window::ErrorDisplay {
 public:
  void SetOwner(HWND owner) { owner_ = owner; }
  void ShowError(const std::string& title, const std::string& message) override;
  // The same with the warning icon.
  void ShowWarning(const std::string& title, const std::string& message) override;
  // The same with Yes (the default) and No.
  bool AskWarning(const std::string& title, const std::string& message) override;

 private:
  HWND owner_ = nullptr;
};
