#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "studio_controls.h"
#include "studio_steps.h"

// Tamberlo Studio's main window on Windows, a view over the studio's
// steps: the prompt table (a list view in report mode), the text to read
// in large letters, what the device plays of it (its waveform and flags),
// the level meter, the language and the build's options, the File and Help
// menus, and a status line. The system's font at the
// monitor's scale, following it when the window moves to another. The
// keys work wherever the focus is in the window, but in a text field.
class StudioWindow : public tamberlo::studio::StudioFields {
 public:
  StudioWindow(HINSTANCE instance, tamberlo::studio::StudioDialogs& dialogs, tamberlo::studio::Messages& messages,
               tamberlo::studio::Player& player, tamberlo::studio::Recorder& recorder,
               tamberlo::studio::Remembered& remembered);
  ~StudioWindow() override;
  StudioWindow(const StudioWindow&) = delete;
  StudioWindow& operator=(const StudioWindow&) = delete;

  HWND Handle() const { return window_; }
  tamberlo::studio::StudioSteps& Steps() { return steps_; }
  void Show(int how);
  // What the message loop does before a message is dispatched: the menus'
  // shortcuts, the studio's keys, moving between controls. True when the
  // message was taken.
  bool PreTranslate(MSG& message);

  void SetCaption(const std::string& text) override;
  void SetLanguages(const std::vector<std::string>& items, int selected) override;
  void SetRows(const std::vector<tamberlo::studio::PromptRow>& rows) override;
  void SetRow(int index, const tamberlo::studio::PromptRow& row) override;
  void SelectRow(int index) override;
  void SetPromptText(const std::string& text) override;
  void SetPromptSound(const tamberlo::studio::PromptSound& sound) override;
  void SetMeter(const tamberlo::studio::MeterReading& meter) override;
  void SetOptions(const std::vector<tamberlo::studio::OptionField>& options) override;
  void SetStatus(const std::string& text) override;

  // The beat of the steps' timer: the meter moves 25 times a second.
  static constexpr UINT kTickMilliseconds = 40;

 private:
  struct Option {
    std::string key;
    bool flag = false;
    HWND label = nullptr;
    HWND field = nullptr;
    std::string committed;  // the text the steps have
  };

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  void MakeMenus();
  bool Key(const MSG& message);
  void Command(int id, int code, HWND control);
  void Notify(const NMHDR& header);
  void CommitOption(Option& option);
  Option* OptionOf(HWND field);
  // The fonts at the current scale, and every control placed in the client area.
  void MakeFonts();
  void LayOut();
  int Scaled(int pixels) const;

  HWND window_ = nullptr;
  HWND languageLabel_ = nullptr;
  HWND languages_ = nullptr;
  HWND meter_ = nullptr;
  HWND promptText_ = nullptr;
  HWND waveform_ = nullptr;
  HWND flags_ = nullptr;
  HWND prompts_ = nullptr;
  HWND status_ = nullptr;
  std::vector<Option> options_;
  HACCEL shortcuts_ = nullptr;
  HFONT font_ = nullptr;
  HFONT largeFont_ = nullptr;
  UINT dpi_ = 96;
  bool updating_ = false;  // the steps set a control: not a choice of the user's
  tamberlo::studio::Recorder& recorder_;
  tamberlo::studio::StudioSteps steps_;
};
