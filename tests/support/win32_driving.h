#pragma once

// Driving a real Windows program from outside, as a user would: starting
// it, finding its windows, pressing keys (SendInput, as a keyboard does),
// reading its controls' texts, a list view's cells too. Every wait is a
// bounded poll.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tamberlo::testing {

// Wine's first start in a new prefix is slow, and so is a loaded machine.
inline constexpr auto kDrivingPatience = std::chrono::seconds(30);

// Polls until found returns true or patience runs out.
bool WaitFor(const std::function<bool()>& found, std::chrono::milliseconds patience = kDrivingPatience);

std::wstring TextOf(HWND window);

// A visible top-level dialog (a message box, a file dialog) of the
// process, with the given title ("" for any).
HWND FindDialog(DWORD process, const std::wstring& title);
// A message box's text, as its static control shows it.
std::wstring DialogMessage(HWND dialog);

// A program started in folder, with its arguments quoted as Windows
// splits them; ended by its process id when it has not ended by itself.
class StartedProgram {
 public:
  StartedProgram(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
                 const std::filesystem::path& folder);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  bool Started() const { return process_.hProcess != nullptr; }
  DWORD Id() const { return process_.dwProcessId; }
  // A visible top-level window of the program of the given class.
  HWND FindWindowOfClass(const std::wstring& windowClass) const;
  // Waits for the program to end; false when it has not within patience.
  bool Ended(std::chrono::milliseconds patience = kDrivingPatience) const;

 private:
  PROCESS_INFORMATION process_{};
};

// Presses and releases a key as the keyboard would, with Shift or Ctrl
// held, into the foreground window (made so first).
void PressKey(HWND window, WORD key, bool shift = false, bool control = false);

// A list view of another process: its rows and a cell's text, read
// through memory lent in that process.
class ForeignListView {
 public:
  ForeignListView(HWND list, DWORD process);
  ~ForeignListView();
  ForeignListView(const ForeignListView&) = delete;
  ForeignListView& operator=(const ForeignListView&) = delete;

  int Rows() const;
  int Selected() const;  // -1 for none
  std::wstring Cell(int row, int column) const;

 private:
  HWND list_;
  HANDLE process_ = nullptr;
  void* lent_ = nullptr;  // an LVITEMW and its text, in the other process
};

}  // namespace tamberlo::testing
