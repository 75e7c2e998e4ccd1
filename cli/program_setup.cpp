#include "program_setup.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "interrupt.h"
#include "tamberlo/files.h"
#include "tamberlo/message_text.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace tamberlo::cli {

#ifdef _WIN32
namespace {

// Where a drive-relative path ("C:out", relative to the current folder
// Windows keeps for drive C:) begins in an argument: the whole argument, or
// the value of --name=value or -xVALUE; npos when none does.
std::size_t DriveRelativeStart(std::wstring_view argument) {
  const auto isDriveRelative = [argument](std::size_t at) {
    const std::wstring_view rest = argument.substr(std::min(at, argument.size()));
    const wchar_t drive = rest.empty() ? L'\0' : static_cast<wchar_t>(rest[0] | 0x20);
    return rest.size() >= 2 && drive >= L'a' && drive <= L'z' && rest[1] == L':' &&
           (rest.size() == 2 || (rest[2] != L'\\' && rest[2] != L'/'));
  };
  const std::size_t equals = argument.find(L'=');
  if (argument.starts_with(L"--") && equals != std::wstring_view::npos) {
    return isDriveRelative(equals + 1) ? equals + 1 : std::wstring_view::npos;
  }
  if (argument.starts_with(L"-")) return isDriveRelative(2) ? 2 : std::wstring_view::npos;
  return isDriveRelative(0) ? 0 : std::wstring_view::npos;
}

// The drive-relative path in an argument made full, as Windows resolves it:
// later steps (making folders among them) only ever see full paths.
std::wstring WithDriveResolved(const std::wstring& argument) {
  const std::size_t start = DriveRelativeStart(argument);
  if (start == std::wstring::npos) return argument;
  const std::wstring relative = argument.substr(start);
  std::wstring full(::GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr), L'\0');
  const DWORD length = ::GetFullPathNameW(relative.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return argument;
  full.resize(length);
  return argument.substr(0, start) + full;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int, char**) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  ::SetConsoleOutputCP(CP_UTF8);
  // The narrow argv loses what the code page lacks.
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide != nullptr && i < count; ++i) {
    arguments.push_back(EscapedName(std::filesystem::path(i == 0 ? wide[i] : WithDriveResolved(wide[i]))));
  }
  if (wide != nullptr) ::LocalFree(wide);
  return arguments;
}

namespace {
BOOL WINAPI OnConsoleInterrupt(DWORD) {
  RemovePendingTemporaryFiles();
  return FALSE;  // then the default: the process ends
}
}  // namespace

void RemoveTemporaryFilesWhenInterrupted() { ::SetConsoleCtrlHandler(OnConsoleInterrupt, TRUE); }

namespace {
std::atomic<bool> interrupted{false};

BOOL WINAPI OnConsoleStop(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interrupted = true;
  return TRUE;  // handled: the work stops itself
}
}  // namespace

const std::atomic<bool>& StopFlagOnInterrupt() {
  ::SetConsoleCtrlHandler(OnConsoleStop, TRUE);
  return interrupted;
}

void EndAsInterrupted() {
  std::fflush(nullptr);
  ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}
#else
std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

namespace {
// A signal the program was started ignoring stays ignored: nohup's hangup,
// or Ctrl-C for a job a shell started in the background.
void CatchUnlessIgnored(int signal, void (*handler)(int)) {
  if (std::signal(signal, handler) == SIG_IGN) std::signal(signal, SIG_IGN);
}

extern "C" void OnInterrupt(int signal) {
  RemovePendingTemporaryFiles();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
}  // namespace

void RemoveTemporaryFilesWhenInterrupted() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) CatchUnlessIgnored(signal, OnInterrupt);
}

namespace {
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int) { interrupted = true; }
}  // namespace

const std::atomic<bool>& StopFlagOnInterrupt() {
  CatchUnlessIgnored(SIGINT, OnStopSignal);
  return interrupted;
}

void EndAsInterrupted() {
  std::fflush(nullptr);
  std::signal(SIGINT, SIG_DFL);
  std::raise(SIGINT);
  std::_Exit(128 + SIGINT);  // not reached: SIGINT ends the process
}
#endif

#ifdef _WIN32
bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }
#else
bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }
#endif

}  // namespace tamberlo::cli
