/*
 * Prepares the process for a subcommand: arguments become strings, an interrupt clears temporary
 * files, and standard output can be tested for a terminal. _WIN32 picks between two versions of
 * each function. Interrupts clean up only after RemoveTemporaryFilesWhenInterrupted has installed
 * the handler, so call it before the first save.
 */
#include "process.h"

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "tamberlo/files.h"
#include "tamberlo/text.h"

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
std::vector<std::string> Utf8Arguments(int, char**) {
  // In text mode the runtime would write each line feed byte as two bytes, which would corrupt an
  // archive sent to standard output.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  ::SetConsoleOutputCP(CP_UTF8);
  // The narrow argv loses what the code page lacks.
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // A failed split leaves wide null and the result empty, without even the program's name.
  for (int i = 0; wide != nullptr && i < count; ++i) arguments.push_back(DisplayText(std::filesystem::path(wide[i])));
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
#else
std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

namespace {
extern "C" void OnInterrupt(int signal) {
  RemovePendingTemporaryFiles();
  // With the default action back, the raised signal ends the process, and the parent sees which
  // signal did it.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
}  // namespace

void RemoveTemporaryFilesWhenInterrupted() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, OnInterrupt);
}
#endif

#ifdef _WIN32
bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }
#else
bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }
#endif

}  // namespace tamberlo::cli
