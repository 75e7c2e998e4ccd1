// The hidden temporary files of saves: their names say whose they are, and
// a save removes the ones that killed processes left, but never a file of
// a process that runs or that a process holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform.h"
#include "tamberlo/files.h"
#include "tamberlo/voice_bank.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tamberlo {
namespace {

using testing::FolderEntries;
using testing::TempDir;
using testing::WriteText;

struct NameCase {
  const char* label;
  const char* name;
  unsigned long process;  // 0: not a temporary name
};
// Looked up by GoogleTest in the namespace of NameCase, to print the label when a case fails.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class TemporaryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TemporaryNameTest, SaysWhoseItIs) {
  const std::optional<unsigned long> process = platform::TemporaryNameProcess(GetParam().name);
  // A name that yields no process becomes 0 here, which is why the table can use 0 for a refused
  // name.
  EXPECT_EQ(process.value_or(0), GetParam().process);
}

// An accepted name has a decimal process id and exactly 16 lower-case hexadecimal digits; a folder
// in front does not matter. The refused cases each break one part, such as 15 digits in
// random_too_short or an id of 11 digits in pid_too_long.
INSTANTIATE_TEST_SUITE_P(Names, TemporaryNameTest,
                         ::testing::Values(NameCase{"pid_and_random", ".tamberlo-4242-0123456789abcdef.part", 4242},
                                           NameCase{"in_a_folder", "out/.tamberlo-7-0123456789abcdef.part", 7},
                                           NameCase{"without_a_pid_as_before", ".tamberlo-0123456789abcdef.part", 0},
                                           NameCase{"random_too_short", ".tamberlo-4242-0123456789abcde.part", 0},
                                           NameCase{"random_in_capitals", ".tamberlo-4242-0123456789ABCDEF.part", 0},
                                           NameCase{"pid_not_a_number", ".tamberlo-42x-0123456789abcdef.part", 0},
                                           NameCase{"pid_too_long", ".tamberlo-12345678901-0123456789abcdef.part", 0},
                                           NameCase{"other_suffix", ".tamberlo-4242-0123456789abcdef.tb", 0},
                                           NameCase{"a_user_file", "notes.part", 0}),
                         testing::CaseLabel());

TEST(TemporaryName, NamesThisProcess) {
  const std::filesystem::path name = platform::TemporaryName("folder");
  EXPECT_EQ(name.parent_path(), "folder");
#ifdef _WIN32
  const unsigned long self = ::GetCurrentProcessId();
#else
  const unsigned long self = static_cast<unsigned long>(::getpid());
#endif
  EXPECT_EQ(platform::TemporaryNameProcess(name), self);
  // A second call in the same process must differ, so two saves at once do not share a temporary
  // file.
  EXPECT_NE(platform::TemporaryName("folder"), name);
}

#ifndef _WIN32
// The random part has to be 16 lower-case hexadecimal digits, or the name would not be recognised
// as a temporary one and the cleanup would pass it by.
std::string LeftoverOf(pid_t process, const char* random = "0123456789abcdef") {
  return ".tamberlo-" + std::to_string(process) + "-" + random + ".part";
}

// The id of a process that ran and ended.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and stream buffers copied from the parent, which would otherwise
  // run or be written twice.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // The wait above has reaped the child. Before that it would remain a zombie, whose id still
  // counts as an existing process.
  return child;
}

TEST(LeftoverTemporaryFiles, TheNextSaveInTheFolderRemovesOnlyADeadProcesssUnheldOnes) {
  TempDir folder;
  TempDir elsewhere;
  const pid_t ended = EndedProcess();
  // This child sleeps until the end of the test, so its id belongs to a live process while the
  // save looks through the folder.
  const pid_t running = ::fork();
  if (running == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::string dead = LeftoverOf(ended, "000000000000dead");
  const std::string deadButHeld = LeftoverOf(ended, "00000000000e1d00");
  const std::string ofARunningProcess = LeftoverOf(running);
  const std::string ofThisProcess = LeftoverOf(::getpid());
  // The last two names are not recognised as temporary names with a process id, so the save must
  // leave them alone.
  for (const std::string& name : {dead, deadButHeld, ofARunningProcess, ofThisProcess,
                                  std::string(".tamberlo-0123456789abcdef.part"), std::string("notes.part")}) {
    WriteText(folder / name, "x");
  }
  // The same dead name in a folder the save does not write into must survive.
  WriteText(elsewhere / dead, "x");
  // Held as a live process in another PID namespace, or on another computer
  // sharing the folder, holds its own: its id means nothing here.
  const int held = ::open((folder / deadButHeld).c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  // A flock lock belongs to the open file description, so it conflicts with a lock tried through
  // another open, even within this same process.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  const std::uint8_t bytes[] = {1, 2, 3};
  // The save does the cleanup as a side effect; nothing else in the test asks for it.
  SaveBuffer(folder / "bank.tb", bytes);

  std::vector<std::string> expected = {
      ".tamberlo-0123456789abcdef.part", deadButHeld, ofARunningProcess, ofThisProcess, "bank.tb", "notes.part"};
  // Process ids vary from run to run, and so does the order of the names that contain them.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderEntries(folder.path()), expected);
  EXPECT_EQ(FolderEntries(elsewhere.path()), std::vector<std::string>{dead});
  ::close(held);
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
}

// A batch looks through each folder it writes into once, not just the
// first: every folder's leftovers go.
TEST(LeftoverTemporaryFiles, ABatchRemovesThemFromEveryFolderItWritesInto) {
  TempDir folder;
  const std::string dead = LeftoverOf(EndedProcess());
  for (const char* sub : {"a", "b"}) {
    std::filesystem::create_directory(folder / sub);
    WriteText(folder / sub / dead, "x");
  }
  const std::uint8_t bytes[] = {1};
  FileBatch batch;
  // Two files go into a and one into b, so a cleanup done only for the first folder would leave
  // the dead file in b.
  for (const char* name : {"a/1.wav", "a/2.wav", "b/1.wav"}) batch.Add(folder / name, bytes);
  batch.Commit();
  // The exact contents also show that the batch left no temporary file of its own behind.
  EXPECT_EQ(FolderEntries(folder / "a"), (std::vector<std::string>{"1.wav", "2.wav"}));
  EXPECT_EQ(FolderEntries(folder / "b"), std::vector<std::string>{"1.wav"});
}
#else
std::wstring LeftoverOf(DWORD process, const wchar_t* random = L"0123456789abcdef") {
  return L".tamberlo-" + std::to_wstring(process) + L"-" + random + L".part";
}

// The id of a process that ran and ended: this test program, started to
// run no test.
DWORD EndedProcess() {
  wchar_t self[4096];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, 4096);
  // The quotes keep a path with spaces in one piece. The filter excludes every test, so the child
  // ends at once instead of starting further copies of itself.
  std::wstring commandLine = L"\"" + std::wstring(self, length) + L"\" --gtest_filter=-*";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // CreateProcessW may write into the command line, so it gets the string's own modifiable buffer.
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &started)) {
    // 0 stands for a failed start, and the caller asserts against it before building names from
    // the id.
    return 0;
  }
  ::WaitForSingleObject(started.hProcess, INFINITE);
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  // The id is a plain number and outlives the handles. They are closed first because an open
  // handle keeps the ended process's object, and with it the id, in existence.
  return started.dwProcessId;
}

TEST(LeftoverTemporaryFiles, TheNextSaveInTheFolderRemovesOnlyADeadProcesssUnheldOnes) {
  TempDir folder;
  const DWORD ended = EndedProcess();
  ASSERT_NE(ended, 0u);
  const std::wstring dead = LeftoverOf(ended, L"000000000000dead");
  const std::wstring deadButHeld = LeftoverOf(ended, L"00000000000e1d00");
  const std::wstring ofThisProcess = LeftoverOf(::GetCurrentProcessId());
  // There is no running second process in this variant; this process's own id stands for the live
  // case.
  for (const std::wstring& name : {dead, deadButHeld, ofThisProcess}) WriteText(folder / name, "x");
  // Held open as a live process holds its own: it cannot be deleted.
  HANDLE held = ::CreateFileW((folder / deadButHeld).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  // The handle shares reading but not deletion, so Windows refuses to delete the file while it is
  // open.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::uint8_t bytes[] = {1, 2, 3};
  SaveBuffer(folder / "bank.tb", bytes);
  ::CloseHandle(held);
  // Of the two files that carry the ended process's id, only the one nobody held may be gone.
  EXPECT_FALSE(std::filesystem::exists(folder / dead));
  EXPECT_TRUE(std::filesystem::exists(folder / deadButHeld));
  EXPECT_TRUE(std::filesystem::exists(folder / ofThisProcess));
}
#endif

}  // namespace
}  // namespace tamberlo
