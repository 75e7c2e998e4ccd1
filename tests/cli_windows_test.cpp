// tamberlo-cli.exe as a Windows user meets it: files other programs hold
// open, paths relative to a drive's current folder, and paths written with
// forward slashes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "fixtures.h"
#include "tamberlo/windows_process.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// after windows.h, whose types it uses
#include <shellapi.h>

namespace tamberlo {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;
using testing::Wav;
using testing::WriteFile;

// Recordings in work\rec; the program runs with work as its current folder.
class WindowsCliTest : public ::testing::Test {
 protected:
  WindowsCliTest() : cwd_(work_.path()) {
    std::filesystem::create_directory(work_ / "rec");
    WriteFile(work_ / "rec" / "1.wav", Wav({10, 20, 30}));
  }

  Outcome Run(const std::vector<std::string>& args) { return RunCli(args, work_.path()); }
  std::string Full(const std::string& name) const { return (work_ / name).string(); }

  TempDir work_;
  testing::WorkingDirectory cwd_;
};

// A file held open by this process as another program would hold it: with
// no sharing at all, or shared for reading and writing but not for removal.
class HeldFile {
 public:
  HeldFile(const std::filesystem::path& path, DWORD share)
      : handle_(
            CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool IsHeld() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

struct InUseCase {
  const char* label;
  const char* held;  // in the work folder
  DWORD share;
  std::vector<std::string> args;
  const char* before;  // the message up to the held file's full path (check prints it as a finding)
};
void PrintTo(const InUseCase& c, std::ostream* os) { *os << c.label; }

class WindowsInUseTest : public WindowsCliTest, public ::testing::WithParamInterface<InUseCase> {};

// Windows reports these as a sharing violation, or as access denied when a
// rename meets the file; the user is told the file is in use, and by name.
TEST_P(WindowsInUseTest, SaysTheFileIsInUseByAnotherProgram) {
  const InUseCase& c = GetParam();
  const Bytes old = {'o', 'l', 'd'};
  if (!std::filesystem::exists(work_ / c.held)) {
    std::filesystem::create_directories((work_ / c.held).parent_path());
    WriteFile(work_ / c.held, old);
  }
  const Bytes before = ReadFile(work_ / c.held);
  Outcome run;
  {
    HeldFile held(work_ / c.held, c.share);
    ASSERT_TRUE(held.IsHeld());
    run = Run(c.args);
  }
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  const std::string message = c.before + ("\"" + Full(c.held) + "\". It is in use by another program");
  EXPECT_NE((run.out + run.err).find(message), std::string::npos) << run.out << run.err;
  EXPECT_EQ(ReadFile(work_ / c.held), before);
}

constexpr DWORD kReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

INSTANTIATE_TEST_SUITE_P(
    HeldFiles, WindowsInUseTest,
    ::testing::Values(InUseCase{"pack_onto_an_archive_held_unshared",
                                "bank.tb",
                                0,
                                {"pack", "rec", "-o", "bank.tb", "-q"},
                                "Cannot create file "},
                      InUseCase{"pack_onto_an_archive_held_shared",
                                "bank.tb",
                                kReadWrite,
                                {"pack", "rec", "-o", "bank.tb", "-q"},
                                "Cannot create file "},
                      InUseCase{"pack_a_recording_held_unshared",
                                "rec\\1.wav",
                                0,
                                {"pack", "rec", "-o", "bank.tb", "-q"},
                                "Cannot open file "},
                      InUseCase{
                          "check_a_recording_held_unshared", "rec\\1.wav", 0, {"check", "rec"}, "Cannot open file "},
                      InUseCase{"prepare_a_recording_held_unshared",
                                "rec\\1.wav",
                                0,
                                {"prepare", "rec", "-o", "ready"},
                                "Cannot open file "},
                      InUseCase{"prepare_onto_a_recording_held_shared",
                                "ready\\1.wav",
                                kReadWrite,
                                {"prepare", "rec", "-o", "ready", "--force"},
                                "Cannot create file "}),
    testing::CaseLabel());

// "C:out" is out in drive C:'s current folder, which for the current drive
// is the current folder. Each row writes into a folder it names that way.
struct DriveRelativeCase {
  const char* label;
  std::vector<std::string> args;  // "%" stands for the current drive's letter
  const char* written;            // in the work folder
  std::uintmax_t size;
};
void PrintTo(const DriveRelativeCase& c, std::ostream* os) { *os << c.label; }

class WindowsDriveRelativeTest : public WindowsCliTest, public ::testing::WithParamInterface<DriveRelativeCase> {};

TEST_P(WindowsDriveRelativeTest, IsTheFolderWindowsMeans) {
  const char drive = work_.path().string().front();
  ASSERT_EQ(work_.path().string().substr(1, 2), ":\\");
  // Number 1 with one sample, 20 at gain 1, written by hand like any archive.
  Bytes archive(2064, 0xFF);
  archive[0] = 1;
  const Bytes entry = {0x10, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0xFF};
  std::copy(entry.begin(), entry.end(), archive.begin() + 16 + 8);
  archive.push_back(20);
  WriteFile(work_ / "bank.tb", archive);
  std::vector<std::string> args = GetParam().args;
  for (auto& arg : args) std::replace(arg.begin(), arg.end(), '%', drive);
  const Outcome run = Run(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(work_ / GetParam().written).size(), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(
    OutputFolders, WindowsDriveRelativeTest,
    ::testing::Values(
        DriveRelativeCase{"prepare_o_then_folder", {"prepare", "rec", "-o", "%:out2"}, "out2\\1.wav", 44 + 3},
        DriveRelativeCase{"prepare_o_joined_to_folder", {"prepare", "rec", "-o%:out2"}, "out2\\1.wav", 44 + 3},
        DriveRelativeCase{"prepare_output_equals_folder",
                          {"prepare", "%:rec", "--output=%:out\\deeper"},
                          "out\\deeper\\1.wav",
                          44 + 3},
        DriveRelativeCase{
            "prepare_into_the_drives_current_folder", {"prepare", "rec\\1.wav", "-o", "%:"}, "1.wav", 44 + 3},
        DriveRelativeCase{"unpack_into_a_new_folder", {"unpack", "%:bank.tb", "%:out3"}, "out3\\1.wav", 44 + 1}),
    testing::CaseLabel());

// The same name written from the root of the current drive with forward
// slashes, as on Linux: "/users/me/rec" for C:\users\me\rec.
std::string SlashPath(const std::filesystem::path& path) {
  std::string text = "/" + path.relative_path().string();
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

TEST_F(WindowsCliTest, PathWithForwardSlashesIsNamedAsTakenForAnOption) {
  const std::string slashed = SlashPath(work_ / "rec");
  std::string backslashed = slashed;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  const Outcome run = Run({"check", slashed});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
            "tamberlo-cli: \"" + slashed + "\" is taken for an option on Windows; write a path with backslashes: \"" +
                backslashed + "\"\n");
  // The advice given works.
  const Outcome advised = Run({"check", backslashed});
  EXPECT_EQ(advised.exitCode, 0) << advised.err;
  EXPECT_EQ(advised.out, "1.wav: ok\nAll 1 recordings are plain and packable\n");
}

TEST_F(WindowsCliTest, PromptListWithForwardSlashesIsNotReportedMissing) {
  testing::WriteText(work_ / "list.csv", "number,name,english\n1,A,rec\\1.wav\n");
  const Outcome run = Run({"build", SlashPath(work_ / "list.csv"), "-o", "bank.tb"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("is taken for an option on Windows"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("is required"), std::string::npos) << run.err;
}

// "/?" cannot be a file's name: CLI11's own message stands.
TEST_F(WindowsCliTest, SlashArgumentThatCannotBeAPathGetsNoPathAdvice) {
  const Outcome run = Run({"check", "rec", "/?"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.find("taken for an option"), std::string::npos) << run.err;
}

// A double-click on tamberlo-speak.exe, or a start from a prompt without
// its text: it says what it is for rather than wait.
TEST_F(WindowsCliTest, SpeakerStartedByHandSaysWhatItIsFor) {
  const std::filesystem::path speaker = testing::Utf8Name(CliPath()).parent_path() / "tamberlo-speak.exe";
  const std::wstring command = L"\"\"" + speaker.wstring() + L"\" 2> \"" + (work_ / "err").wstring() + L"\"\"";
  EXPECT_EQ(_wsystem(command.c_str()), 1);
  EXPECT_EQ(testing::ReadText(work_ / "err").rfind("tamberlo-speak VOICE SPEED PITCH < TEXT: speaks a placeholder", 0),
            0u)
      << testing::ReadText(work_ / "err");
}

// tamberlo-cli.exe copied into a folder of the test's own, with what it
// needs to speak placeholders beside it or without it, run from there.
struct SpeakerCase {
  const char* label;
  const char* folder;  // UTF-8
  bool speaker;        // tamberlo-speak.exe beside it
  bool data;           // and espeak-ng-data
  int exitCode;
  std::string err;  // how the message begins
};
void PrintTo(const SpeakerCase& c, std::ostream* os) { *os << c.label; }

class WindowsSpeakerTest : public WindowsCliTest, public ::testing::WithParamInterface<SpeakerCase> {
 protected:
  ~WindowsSpeakerTest() override { _wputenv_s(L"TAMBERLO_CLI", L""); }
};

TEST_P(WindowsSpeakerTest, FindsWhatSpeaksBesideTheProgram) {
  const SpeakerCase& c = GetParam();
  const std::filesystem::path built = testing::Utf8Name(CliPath()).parent_path();
  const std::filesystem::path folder = work_ / testing::Utf8Name(c.folder);
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(built / "tamberlo-cli.exe", folder / "tamberlo-cli.exe");
  if (c.speaker) std::filesystem::copy_file(built / "tamberlo-speak.exe", folder / "tamberlo-speak.exe");
  if (c.data) {
    std::filesystem::copy(built / "espeak-ng-data", folder / "espeak-ng-data",
                          std::filesystem::copy_options::recursive);
  }
  testing::WriteText(work_ / "list.csv", "number,name,chinese_text\n1,HELLO,\xe4\xbd\xa0\xe5\xa5\xbd\n");
  _wputenv_s(L"TAMBERLO_CLI", (folder / "tamberlo-cli.exe").c_str());
  const Outcome run = Run({"build", "list.csv", "-o", "bank.tb", "--language", "chinese", "-q"});
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
  EXPECT_EQ(std::filesystem::exists(work_ / "bank.tb"), c.exitCode == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, WindowsSpeakerTest,
    ::testing::Values(
        SpeakerCase{"all_beside_it", "unpacked", true, true, 0, "tamberlo-cli: warning: HELLO (1) is a spoken"},
        // Unpacked under a name the ANSI code page may not hold.
        SpeakerCase{"all_beside_it_in_a_chinese_folder", "\xe5\xb7\xa5\xe5\x85\xb7 tools", true, true, 0,
                    "tamberlo-cli: warning: HELLO (1) is a spoken"},
        SpeakerCase{"no_speaker", "alone", false, false, 1,
                    "tamberlo-cli: Cannot speak the placeholder for prompt HELLO (number 1, line 2): the speech "
                    "program "},
        SpeakerCase{"no_voice_data", "halfway", true, false, 1,
                    "tamberlo-cli: The speech engine (eSpeak NG) could not speak the placeholder for prompt HELLO "
                    "(number 1, line 2): its voice data (the espeak-ng-data folder beside tamberlo-speak.exe) is "
                    "missing or cannot be read.\n"}),
    testing::CaseLabel());

// Programs started from this one (the speech helper, the tests'
// tamberlo-cli.exe) get each argument back as it was: Windows' own splitter
// reads the quoted form back into exactly the argument.
struct CommandLineCase {
  const char* label;
  const wchar_t* argument;
  const wchar_t* quoted;
};
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.label; }

class CommandLineArgumentTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineArgumentTest, IsSplitBackIntoExactlyIt) {
  const CommandLineCase& c = GetParam();
  const std::wstring quoted = platform::CommandLineArgument(c.argument);
  EXPECT_EQ(quoted, c.quoted);
  const std::wstring line = L"program.exe " + quoted;
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(count, 2);
  if (count == 2) {
    EXPECT_EQ(std::wstring(split[1]), c.argument);
  }
  ::LocalFree(split);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineArgumentTest,
    ::testing::Values(CommandLineCase{"plain", L"16000", L"\"16000\""}, CommandLineCase{"empty", L"", L"\"\""},
                      CommandLineCase{"blanks", L"my recordings", L"\"my recordings\""},
                      CommandLineCase{"folder_ending_in_a_backslash", L"C:\\rec\\", L"\"C:\\rec\\\\\""},
                      CommandLineCase{"quotes", L"say \"hi\"", L"\"say \\\"hi\\\"\""},
                      CommandLineCase{"backslash_before_a_quote", L"a\\\"b", L"\"a\\\\\\\"b\""},
                      CommandLineCase{"percent_signs_stay", L"%PATH%", L"\"%PATH%\""},
                      CommandLineCase{"chinese_name", L"\u63d0\u793a.wav", L"\"\u63d0\u793a.wav\""}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tamberlo
