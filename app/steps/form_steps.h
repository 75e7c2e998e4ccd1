#pragma once

// The window's handler steps, written once for every window toolkit: each
// view (Qt on Linux, Win32 on Windows) gives its fields, dialogs and error
// display through the interfaces below and calls the steps from its
// handlers.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tamberlo/prepare.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo::window {

// The controls the handlers read and write. Texts are UTF-8.
class WindowFields {
 public:
  virtual ~WindowFields() = default;
  virtual void SetCaption(const std::string& text) = 0;
  virtual void SetVersionLabel(const std::string& text) = 0;            // Label2
  virtual void SetFolderText(const std::filesystem::path& folder) = 0;  // Edit1
  virtual std::filesystem::path FolderText() const = 0;
  // ListBox1: each item shows its name (see EscapedName) and keeps the
  // name itself, so that the pack opens exactly that file.
  virtual void ClearList() = 0;
  virtual void AddListItem(const std::filesystem::path& name) = 0;
  virtual RecordingNames ListItems() const = 0;
  virtual void SetLanguageItems(const std::vector<std::string>& items, int selected) = 0;  // ComboBox1
  virtual int LanguageIndex() const = 0;
  virtual void SetGainText(const std::string& text) = 0;  // Edit2
  virtual std::string GainText() const = 0;
  virtual std::string DecimalSeparator() const = 0;  // the user's locale's
};

// The save dialog as TranslateClick sets it up before each pack.
struct SaveDialogSettings {
  std::string filterName;          // "Archive File(*.tb)"
  std::string filterPattern;       // "*.tb"
  std::string defaultExt;          // appended when the user types a name without one
  std::filesystem::path fileName;  // the chosen file, after a confirmed dialog
};

// The dialogs the window opens. A view gives the real ones; tests give
// fakes, so that no modal dialog can hold up a run. A cancelled dialog
// returns false and is not an error.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual bool BrowseForFolder(const std::string& title, std::filesystem::path& folder) = 0;
  virtual bool ExecuteSaveDialog(SaveDialogSettings& settings) = 0;
};

// Where failures (a message box with the stop icon) and warnings (with the
// warning icon) are shown to the user.
class ErrorDisplay {
 public:
  virtual ~ErrorDisplay() = default;
  virtual void ShowError(const std::string& title, const std::string& message) = 0;
  virtual void ShowWarning(const std::string& title, const std::string& message) = 0;
  // A warning that asks a question answered Yes or No: true for Yes. A box
  // closed without an answer is No.
  virtual bool AskWarning(const std::string& title, const std::string& message) = 0;
};

// Plays 8-bit unsigned mono samples without blocking the window.
class Player {
 public:
  virtual ~Player() = default;
  // Starts playing and returns "", or plays nothing and returns why, in
  // words that follow a colon (sound::kNoSoundOutputText).
  virtual std::string Play(std::span<const std::uint8_t> samples, std::uint32_t rate) = 0;
  virtual void Stop() = 0;
  virtual bool Playing() const = 0;
};

// A window's place on the screen, in pixels.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// Where the window goes: its designed place when the whole of it fits the
// work area, else moved just enough to fit (its top left on the work area
// when it is larger than that).
ScreenRect PlaceInWorkArea(ScreenRect window, ScreenRect workArea);

// Shows the exception in flight as every failure is shown: the product's
// name as title, the message with the full-stop rule (a thrown value that
// is not an exception shows an empty message).
void ShowCurrentException(ErrorDisplay& errors) noexcept;

class FormSteps {
 public:
  FormSteps(WindowFields& fields, Dialogs& dialogs, ErrorDisplay& errors, Player& player);

  // Each step ends at its first failure, which it shows through the error
  // display; nothing leaves a step, so no exception crosses a toolkit.
  // FormCreate gives the controls their first content, once the view has
  // made them: the languages and the default gain.
  void FormCreate();
  void FormShow();
  // Fills the list. When a listed recording is not plain, a warning says
  // why and asks whether to pack the folder converted into the device's
  // format or as it is; the answer holds until another folder is chosen.
  void Button1Click();
  void TranslateClick();
  // A double-click (or Enter) on row index: plays that recording as the
  // device will, packed as chosen, at the gain in "Rate:"; on the row that
  // plays, stops it.
  // When the player cannot play, a warning says why, once: not again at
  // each later double-click while the reason stays the same, but again
  // after a recording has played or for another reason.
  void ListBox1DblClick(int index);

  const VoiceBank& Bank() const { return *bank_; }
  SaveDialogSettings SaveDialog1;

 private:
  template <typename Step>
  void ShowingFailure(Step step) noexcept;  // runs step; a failure goes to the error display
  void WarnOnceOfSilence(const std::string& reason);
  void AskForConversion(const std::filesystem::path& folder, const RecordingNames& items);

  WindowFields& fields_;
  Dialogs& dialogs_;
  ErrorDisplay& errors_;
  Player& player_;
  int playingIndex_ = -1;
  std::string silenceWarned_;  // why nothing played, already shown
  // Set while the folder listed is to be packed converted, as pack --rate
  // packs it.
  std::optional<prepare::Options> conversion_;
  std::unique_ptr<VoiceBank> bank_;  // the working storage of the whole run
};

// The folder picker's title.
inline constexpr const char* kBrowseTitle = "请选择一个文件夹";

}  // namespace tamberlo::window
