#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "form_layout.h"
#include "form_steps.h"

// Tamberlo's one window, native on Windows: the controls at their designed
// pixels (scaled from 96 DPI), a view over the shared handler steps.
// A control's place at 96 DPI: left, top, width, height.
class TForm2 : public tamberlo::window::WindowFields {
 public:
  TForm2(HINSTANCE instance, tamberlo::window::Dialogs& dialogs, tamberlo::window::ErrorDisplay& errors,
         tamberlo::window::Player& player);
  ~TForm2() override;
  TForm2(const TForm2&) = delete;
  TForm2& operator=(const TForm2&) = delete;

  HWND Handle() const { return window_; }
  void Show(int how);

  void SetCaption(const std::string& text) override;
  void SetVersionLabel(const std::string& text) override;
  void SetFolderText(const std::filesystem::path& folder) override;
  std::filesystem::path FolderText() const override;
  void ClearList() override;
  void AddListItem(const std::filesystem::path& name) override;
  tamberlo::RecordingNames ListItems() const override;
  void SetLanguageItems(const std::vector<std::string>& items, int selected) override;
  int LanguageIndex() const override;
  void SetGainText(const std::string& text) override;
  std::string GainText() const override;
  std::string DecimalSeparator() const override;

  static constexpr const wchar_t* kClassName = L"TForm2";

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  // The window at its designed place, scaled, on the work area.
  void PlaceAtDesignedPlace();
  // The font and the controls at the current scale.
  void LayOutControls();
  int Scaled(int pixels) const;
  // Grows a label to fit its text, but never past rightLimit (designed
  // pixels), where the next control begins.
  void FitLabel(HWND label, const tamberlo::window::DesignedRect& place, int rightLimit);
  void ListBox1DblClick();

  HWND window_ = nullptr;
  HWND Edit1 = nullptr;
  HWND Button1 = nullptr;
  HWND ListBox1 = nullptr;
  HWND ComboBox1 = nullptr;
  HWND Label1 = nullptr;
  HWND Edit2 = nullptr;
  HWND Translate = nullptr;
  HWND Label2 = nullptr;
  HFONT font_ = nullptr;
  UINT dpi_ = 96;
  tamberlo::RecordingNames items_;  // the names behind ListBox1's rows
  tamberlo::window::FormSteps steps_;
};

// The control identifiers, also for programs that drive the window.
enum ControlId : int {
  kEdit1 = 101,
  kButton1 = 102,
  kListBox1 = 103,
  kComboBox1 = 104,
  kLabel1 = 105,
  kEdit2 = 106,
  kTranslate = 107,
  kLabel2 = 108,
};
