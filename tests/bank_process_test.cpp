// Programs started on Windows are handed the handles they are given and no
// other: a file open in this process while another thread starts a helper
// must stay this process's alone, or it cannot be renamed until the helper
// ends (a cache entry written beside a speaking helper met exactly that).

#include <gtest/gtest.h>

#ifdef _WIN32
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "fixtures.h"
#include "tamberlo/windows_process.h"

namespace tamberlo {
namespace {

TEST(StartedProgram, InheritsOnlyTheHandlesItIsGiven) {
  testing::TempDir folder;
  // Opened as the C runtime opens files: inheritable.
  std::FILE* open = ::_wfopen((folder / "entry.part").c_str(), L"wb");
  ASSERT_NE(open, nullptr);
  // find.exe reads its input to the end: it runs until the pipe closes.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE input = nullptr, inputEnd = nullptr;
  ASSERT_TRUE(::CreatePipe(&input, &inputEnd, &inheritable, 0));
  ASSERT_TRUE(::SetHandleInformation(inputEnd, HANDLE_FLAG_INHERIT, 0));
  wchar_t system[MAX_PATH];
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::filesystem::path find = std::filesystem::path(system) / L"find.exe";
  std::wstring commandLine = platform::CommandLineArgument(find.wstring()) + L" \"x\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  PROCESS_INFORMATION started{};
  ASSERT_EQ(platform::StartProcess(find, commandLine, CREATE_NO_WINDOW, startup, started), DWORD{ERROR_SUCCESS});
  ::CloseHandle(input);

  std::fclose(open);
  std::error_code renamed;
  std::filesystem::rename(folder / "entry.part", folder / "entry", renamed);
  EXPECT_FALSE(renamed) << renamed.message();

  ::CloseHandle(inputEnd);  // find.exe ends
  EXPECT_EQ(::WaitForSingleObject(started.hProcess, 60000), WAIT_OBJECT_0);
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
}

}  // namespace
}  // namespace tamberlo
#endif
