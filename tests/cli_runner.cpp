/*
 * Runs the command-line program as a child process and hands back its exit code and what it
 * printed. RunCli is the way in: RunWithOutputIn sends the two output streams to the files stdout
 * and stderr in the work folder and returns once the process has ended, and then both files are
 * read into the Outcome. There are two forms of RunWithOutputIn: the Windows one starts the
 * process itself with inherited handles, the other builds a shell command. Both take the program's
 * path from CliPath.
 */
#include "cli_runner.h"

#include <cstdlib>
#include <stdexcept>

#include "fixtures.h"
#include "tamberlo/windows_process.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace tamberlo {

std::string CliPath() {
#ifdef _WIN32
  // As UTF-16, so that no name is lost to the code page.
  if (const wchar_t* fromEnvironment = _wgetenv(L"TAMBERLO_CLI")) {
    const std::u8string utf8 = std::filesystem::path(fromEnvironment).u8string();
    return std::string(utf8.begin(), utf8.end());
  }
  // Beside the build's cli folder, found from this program's own place
  // (the build path is the build machine's, not a Windows one).
  wchar_t self[4096];
  const DWORD length = GetModuleFileNameW(nullptr, self, 4096);
  // Two levels up from this program, then into cli: build/tests/t.exe leads to
  // build/cli/tamberlo-cli.exe.
  return (std::filesystem::path(std::wstring(self, length)).parent_path().parent_path() / "cli" / "tamberlo-cli.exe")
      .string();
#else
  if (const char* fromEnvironment = std::getenv("TAMBERLO_CLI")) return fromEnvironment;
  return TAMBERLO_CLI_PATH;
#endif
}

namespace {

#ifdef _WIN32
HANDLE InheritableFile(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  // CREATE_ALWAYS empties what an earlier run left under the same name, so two runs in one folder
  // never mix their output.
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot create " + path.string() + ": error " + std::to_string(::GetLastError()));
  }
  return file;
}

// Started directly rather than through cmd: one process less per run, and
// a start that fails says why instead of leaving no output behind.
int RunWithOutputIn(const std::vector<std::string>& args, const std::filesystem::path& out,
                    const std::filesystem::path& err) {
  const std::filesystem::path program = testing::Utf8Name(CliPath());
  std::wstring commandLine = platform::CommandLineArgument(program.wstring());
  for (const auto& arg : args) commandLine += L" " + platform::CommandLineArgument(testing::Utf8Name(arg).wstring());

  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE input = nullptr, inputEnd = nullptr;  // empty: its writing end closes at once
  // Both ends are inheritable, so the writing end has to be closed before the start. A child that
  // held a copy of it would never see its own standard input end.
  if (!::CreatePipe(&input, &inputEnd, &inherited, 0)) throw std::runtime_error("cannot make a pipe");
  ::CloseHandle(inputEnd);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = InheritableFile(out);
  startup.hStdError = InheritableFile(err);
  PROCESS_INFORMATION started{};
  const DWORD error = platform::StartProcess(program, commandLine, 0, startup, started);
  // A started child has its own copies by now, and after a failed start these serve nothing, so
  // they are closed before the error is looked at.
  for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) ::CloseHandle(handle);
  if (error != ERROR_SUCCESS) {
    throw std::runtime_error("cannot start " + CliPath() + ": error " + std::to_string(error));
  }
  ::WaitForSingleObject(started.hProcess, INFINITE);
  DWORD exitCode = 0;
  ::GetExitCodeProcess(started.hProcess, &exitCode);
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return static_cast<int>(exitCode);
}

#else
std::string Quote(const std::string& text) { return "\"" + text + "\""; }

int RunWithOutputIn(const std::vector<std::string>& args, const std::filesystem::path& out,
                    const std::filesystem::path& err) {
  std::string command = Quote(CliPath());
  for (const auto& arg : args) command.append(" ").append(Quote(arg));
  command.append(" > ").append(Quote(out.string()));
  command.append(" 2> ").append(Quote(err.string()));
  const int status = std::system(command.c_str());
  // system gives a wait status, not the exit code: on Linux, exit code 2 arrives as 512 and
  // WEXITSTATUS makes it 2 again. An end without an exit code becomes -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

}  // namespace

Outcome RunCli(const std::vector<std::string>& args, const std::filesystem::path& work) {
  Outcome outcome;
  outcome.exitCode = RunWithOutputIn(args, work / "stdout", work / "stderr");
  // Read only after the process has ended, when the output is complete. The Outcome holds the text
  // itself, so the next run may overwrite the files.
  outcome.out = testing::ReadText(work / "stdout");
  outcome.err = testing::ReadText(work / "stderr");
  return outcome;
}

}  // namespace tamberlo
