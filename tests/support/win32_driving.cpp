/*
 * Drives another program's windows from a test: starts it, finds its windows, presses keys and
 * reads back texts and list cells. Window searches share one enumeration filtered by process,
 * class and title, and return null when nothing matches, so a test can repeat them through WaitFor
 * until a window appears. List cells need memory lent inside the other process, which the list
 * view object holds for its lifetime.
 */
#include "win32_driving.h"

#include <commctrl.h>

#include <thread>

#include "tamberlo/windows_process.h"

namespace tamberlo::testing {
namespace {

constexpr std::size_t kCellUnits = 1024;

struct Search {
  DWORD process;
  std::wstring windowClass;
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  // The title comes last because TextOf sends messages and waits for the window's answer; the
  // earlier checks spare windows of other processes that wait. Returning FALSE ends the
  // enumeration at the first match.
  if (owner == search->process && ::IsWindowVisible(window) && name == search->windowClass &&
      (search->title.empty() || TextOf(window) == search->title)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindTopLevel(DWORD process, const std::wstring& windowClass, const std::wstring& title) {
  Search search{process, windowClass, title};
  ::EnumWindows(&Visit, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

bool WaitFor(const std::function<bool()>& found, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (found()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look after the deadline catches what came true during the final sleep, and lets a
  // patience of 0 still check once.
  return found();
}

std::wstring TextOf(HWND window) {
  const auto length = ::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  // WM_GETTEXT counts the terminator in the size it is given but not in the length it returns: for
  // "Save" the buffer holds 5 units and shrinks to 4. WM_GETTEXTLENGTH may report more than the
  // text has, so the second answer decides.
  text.resize(static_cast<std::size_t>(
      ::SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

HWND FindDialog(DWORD process, const std::wstring& title) { return FindTopLevel(process, L"#32770", title); }

std::wstring DialogMessage(HWND dialog) {
  constexpr int kMessageBoxText = 0xFFFF;  // the static control of a message box's text
  return TextOf(::GetDlgItem(dialog, kMessageBoxText));
}

StartedProgram::StartedProgram(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
                               const std::filesystem::path& folder) {
  std::wstring commandLine = platform::CommandLineArgument(program.wstring());
  for (const std::wstring& argument : arguments) commandLine += L" " + platform::CommandLineArgument(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &process_)) {
    // A null hProcess marks a program that did not start; Ended then returns false and the
    // destructor does nothing.
    process_ = {};
  }
}

StartedProgram::~StartedProgram() {
  if (process_.hProcess == nullptr) return;
  // A wait of 0 only asks whether the program has ended. TerminateProcess returns before the
  // process is gone, hence the second wait, of up to 10 seconds.
  if (::WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
    ::TerminateProcess(process_.hProcess, 1);
    ::WaitForSingleObject(process_.hProcess, 10000);
  }
  ::CloseHandle(process_.hThread);
  ::CloseHandle(process_.hProcess);
}

HWND StartedProgram::FindWindowOfClass(const std::wstring& windowClass) const {
  return FindTopLevel(process_.dwProcessId, windowClass, L"");
}

bool StartedProgram::Ended(std::chrono::milliseconds patience) const {
  return process_.hProcess != nullptr &&
         ::WaitForSingleObject(process_.hProcess, static_cast<DWORD>(patience.count())) == WAIT_OBJECT_0;
}

void PressKey(HWND window, WORD key, bool shift, bool control) {
  if (::GetForegroundWindow() != window) ::SetForegroundWindow(window);
  std::vector<INPUT> inputs;
  const auto add = [&](WORD code, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  };
  // Modifiers go down before the key and up after it, in reverse order: with both, six events.
  // Sending them in one SendInput call keeps other input from slipping in between.
  if (shift) add(VK_SHIFT, false);
  if (control) add(VK_CONTROL, false);
  add(key, false);
  add(key, true);
  if (control) add(VK_CONTROL, true);
  if (shift) add(VK_SHIFT, true);
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The system does not carry LVITEMW across processes for list view messages, so the structure and
// its text buffer must lie in the list's own process. One block holds both, the text right after
// the structure. Where either step fails, lent_ stays null and Cell returns an empty text.
ForeignListView::ForeignListView(HWND list, DWORD process) : list_(list) {
  process_ = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process);
  if (process_ != nullptr) {
    lent_ = ::VirtualAllocEx(process_, nullptr, sizeof(LVITEMW) + kCellUnits * sizeof(wchar_t),
                             MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
}

ForeignListView::~ForeignListView() {
  // The memory goes first, since freeing it needs the process handle; MEM_RELEASE requires a size
  // of 0.
  if (lent_ != nullptr) ::VirtualFreeEx(process_, lent_, 0, MEM_RELEASE);
  if (process_ != nullptr) ::CloseHandle(process_);
}

int ForeignListView::Rows() const { return static_cast<int>(::SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }

int ForeignListView::Selected() const {
  // Starting from -1 searches from the first row; the result is the first selected row, or -1 when
  // none is.
  return static_cast<int>(::SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::wstring ForeignListView::Cell(int row, int column) const {
  if (lent_ == nullptr) return {};
  // An address in the other process: it is computed here but must never be dereferenced, only
  // passed to the list and to ReadProcessMemory.
  auto* text = reinterpret_cast<wchar_t*>(static_cast<char*>(lent_) + sizeof(LVITEMW));
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = static_cast<int>(kCellUnits);
  if (!::WriteProcessMemory(process_, lent_, &item, sizeof item, nullptr)) return {};
  const auto length =
      ::SendMessageW(list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(lent_));
  std::wstring cell(static_cast<std::size_t>(std::max<LRESULT>(length, 0)), L'\0');
  if (length > 0 && !::ReadProcessMemory(process_, text, cell.data(), cell.size() * sizeof(wchar_t), nullptr))
    return {};
  return cell;
}

}  // namespace tamberlo::testing
