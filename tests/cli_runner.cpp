#include "cli_runner.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "fixtures.h"
#include "tamberlo/windows_process.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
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

// Sets the environment's changes for as long as it lives, for the program
// started meanwhile; the tests start one program at a time.
class ChangedEnvironment {
 public:
  explicit ChangedEnvironment(const EnvironmentChanges& changes) {
    for (const auto& [name, value] : changes) {
      const std::wstring wide = testing::Utf8Name(name).wstring();
      wchar_t before[32768];
      const DWORD length = ::GetEnvironmentVariableW(wide.c_str(), before, 32768);
      saved_.emplace_back(wide, length > 0 && length < 32768 ? std::optional<std::wstring>(before) : std::nullopt);
      ::SetEnvironmentVariableW(wide.c_str(), value ? testing::Utf8Name(*value).wstring().c_str() : nullptr);
    }
  }
  ~ChangedEnvironment() {
    for (const auto& [name, value] : saved_) ::SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
  }

 private:
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

// Started directly rather than through cmd: one process less per run, and
// a start that fails says why instead of leaving no output behind.
int RunWithOutputIn(const std::vector<std::string>& args, const std::filesystem::path& out,
                    const std::filesystem::path& err, const EnvironmentChanges& environment, std::uint64_t&) {
  const ChangedEnvironment changed(environment);
  const std::filesystem::path program = testing::Utf8Name(CliPath());
  std::wstring commandLine = platform::CommandLineArgument(program.wstring());
  for (const auto& arg : args) commandLine += L" " + platform::CommandLineArgument(testing::Utf8Name(arg).wstring());

  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE input = nullptr, inputEnd = nullptr;  // empty: its writing end closes at once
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
// The environment with the changes made, for execve.
std::vector<std::string> ChangedEnvironment(const EnvironmentChanges& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (std::none_of(changes.begin(), changes.end(), [&](const auto& change) { return change.first == name; }))
      entries.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

// Started directly rather than through a shell, so that what it and the
// processes it waited for held at most is its own.
int RunWithOutputIn(const std::vector<std::string>& args, const std::filesystem::path& out,
                    const std::filesystem::path& err, const EnvironmentChanges& environment, std::uint64_t& peakBytes) {
  const std::string program = CliPath();
  std::vector<std::string> texts = ChangedEnvironment(environment);
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& text : texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (outFd < 0 || errFd < 0) throw std::runtime_error("cannot create " + out.string() + " or " + err.string());
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(outFd);
  ::close(errFd);
  if (pid < 0) throw std::runtime_error("cannot start " + program);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("cannot wait for " + program);
  }
  peakBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

}  // namespace

Outcome RunCli(const std::vector<std::string>& args, const std::filesystem::path& work,
               const EnvironmentChanges& environment) {
  // What the program keeps between runs stays in a folder of this test
  // program's own, beside the folders a test looks into, unless the test
  // puts it elsewhere.
  static const testing::TempDir cache;
  EnvironmentChanges changes = {{kCacheVariable, cache.path().string()}};
  for (const auto& change : environment) {
    std::erase_if(changes, [&](const auto& kept) { return kept.first == change.first; });
    changes.push_back(change);
  }
  Outcome outcome;
  outcome.exitCode = RunWithOutputIn(args, work / "stdout", work / "stderr", changes, outcome.peakBytes);
  outcome.out = testing::ReadText(work / "stdout");
  outcome.err = testing::ReadText(work / "stderr");
  return outcome;
}

}  // namespace tamberlo
