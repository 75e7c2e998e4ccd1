#include "cli_runner.h"

#include <cstdlib>

#include "fixtures.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace tamberlo {
namespace {

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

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
  return (std::filesystem::path(std::wstring(self, length)).parent_path().parent_path() / "cli" / "tamberlo-cli.exe")
      .string();
#else
  if (const char* fromEnvironment = std::getenv("TAMBERLO_CLI")) return fromEnvironment;
  return TAMBERLO_CLI_PATH;
#endif
}

Outcome RunCli(const std::vector<std::string>& args, const std::filesystem::path& work) {
  std::string command = Quote(CliPath());
  for (const auto& arg : args) command.append(" ").append(Quote(arg));
  command.append(" > ").append(Quote((work / "stdout").string()));
  command.append(" 2> ").append(Quote((work / "stderr").string()));
#ifdef _WIN32
  command = "\"" + command + "\"";  // cmd /c strips one pair of outer quotes
  // As UTF-16, so that no name is lost to the code page.
  const int status = _wsystem(testing::Utf8Name(command).c_str());
#else
  const int status = std::system(command.c_str());
#endif
  Outcome outcome;
#ifdef _WIN32
  outcome.exitCode = status;
#else
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  outcome.out = testing::ReadText(work / "stdout");
  outcome.err = testing::ReadText(work / "stderr");
  return outcome;
}

}  // namespace tamberlo
