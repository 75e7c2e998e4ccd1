// Runs tamberlo-cli as a real process and checks what it prints, what it
// writes and how it exits.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixtures.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace tamberlo {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::ReadText;
using testing::TempDir;
using testing::Wav;
using testing::WriteFile;

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string CliPath() {
  if (const char* fromEnvironment = std::getenv("TAMBERLO_CLI")) return fromEnvironment;
#ifdef _WIN32
  // Beside the build's cli folder, found from this program's own place
  // (the build path is the build machine's, not a Windows one).
  wchar_t self[4096];
  const DWORD length = GetModuleFileNameW(nullptr, self, 4096);
  return (std::filesystem::path(std::wstring(self, length)).parent_path().parent_path() / "cli" / "tamberlo-cli.exe")
      .string();
#else
  return TAMBERLO_CLI_PATH;
#endif
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

class CliTest : public ::testing::Test {
 protected:
  CliTest() : cwd_(work_.path()) {}

  Outcome Run(const std::vector<std::string>& args) {
    std::string command = Quote(CliPath());
    for (const auto& arg : args) command.append(" ").append(Quote(arg));
    command.append(" > ").append(Quote((work_ / "stdout").string()));
    command.append(" 2> ").append(Quote((work_ / "stderr").string()));
#ifdef _WIN32
    command = "\"" + command + "\"";  // cmd /c strips one pair of outer quotes
#endif
    const int status = std::system(command.c_str());
    Outcome outcome;
#ifdef _WIN32
    outcome.exitCode = status;
#else
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    outcome.out = ReadText(work_ / "stdout");
    outcome.err = ReadText(work_ / "stderr");
    return outcome;
  }

  std::string Folder() const { return recordings_.path().string(); }
  std::string InWork(const std::string& name) const { return (work_ / name).string(); }

  // The Overview's three recordings.
  void AddThreeRecordings() {
    WriteFile(recordings_ / "2.wav", Wav({200, 100}));
    WriteFile(recordings_ / "10.wav", Wav({130}));
    WriteFile(recordings_ / "1.wav", Wav({0}));
  }

  // What packing the three recordings gives: gain 2 turns 0 into 0 (clipped),
  // 200 into 255 (clipped), 100 into 72 and 130 into 132.
  static Bytes ThreeRecordingArchive(std::uint8_t language) {
    Bytes archive(2064, 0xFF);
    archive[0] = language;
    const Bytes entries[][2] = {{{1}, {0x10, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0xFF}},
                                {{2}, {0x11, 0x08, 0x00, 0x00, 0x02, 0x00, 0x00, 0xFF}},
                                {{10}, {0x13, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0xFF}}};
    for (const auto& [number, entry] : entries)
      std::copy(entry.begin(), entry.end(), archive.begin() + 16 + 8 * number[0]);
    for (std::uint8_t sample : {0, 255, 72, 132}) archive.push_back(sample);
    return archive;
  }

  TempDir recordings_;
  TempDir work_;
  testing::WorkingDirectory cwd_;
};

TEST_F(CliTest, ScanPrintsTheOrderedNamesAndWritesTheListing) {
  AddThreeRecordings();
  const Outcome run = Run({"scan", Folder()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "1.wav\n2.wav\n10.wav\n");
  EXPECT_EQ(ReadText(work_ / "Record-wav.txt"), "Record 0,1.wav\r\nRecord 1,2.wav\r\nRecord 2,10.wav\r\n");
}

TEST_F(CliTest, ScanFailureIsTheWindowsMessage) {
  WriteFile(recordings_ / "desktop.ini", {});
  const Outcome run = Run({"scan", Folder()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tamberlo-cli: '' is not a valid integer value.\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(CliTest, PackWritesTheArchiveAndReportsEachRecording) {
  AddThreeRecordings();
  const Outcome run = Run({"pack", Folder(), "-o", InWork("bank.tb"), "--language", "English"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(ReadFile(work_ / "bank.tb") == ThreeRecordingArchive(1));
  EXPECT_EQ(run.out,
            "  1  1.wav  1 bytes, 1 clipped\n"
            "  2  2.wav  2 bytes, 1 clipped\n"
            " 10  10.wav  1 bytes, 0 clipped\n"
            "Packed 3 recordings: 4 of 4192240 sample bytes used (0.00%), archive 2068 bytes, 2 samples clipped\n");
  EXPECT_EQ(ReadText(work_ / "Record-wav.txt"), "Record 0,1.wav\r\nRecord 1,2.wav\r\nRecord 2,10.wav\r\n");
}

TEST_F(CliTest, PackQuietPrintsNothingAndDefaultsToChineseAndGainTwo) {
  AddThreeRecordings();
  const Outcome run = Run({"pack", Folder(), "-o", InWork("bank.tb"), "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(ReadFile(work_ / "bank.tb") == ThreeRecordingArchive(0));
}

struct PackFailureCase {
  const char* label;
  std::vector<std::string> extraArgs;
  const char* recording;  // written into the folder beside 1.wav
  std::string message;
};
void PrintTo(const PackFailureCase& c, std::ostream* os) { *os << c.label; }

class CliPackFailureTest : public CliTest, public ::testing::WithParamInterface<PackFailureCase> {};

TEST_P(CliPackFailureTest, LeavesTheExistingArchiveUntouched) {
  const Bytes existing = {'o', 'l', 'd'};
  WriteFile(work_ / "bank.tb", existing);
  WriteFile(recordings_ / "1.wav", Wav({1}));
  if (*GetParam().recording) WriteFile(recordings_ / GetParam().recording, Wav({1}));
  std::vector<std::string> args = {"pack", Folder(), "-o", InWork("bank.tb")};
  args.insert(args.end(), GetParam().extraArgs.begin(), GetParam().extraArgs.end());
  const Outcome run = Run(args);
  EXPECT_EQ(run.exitCode, 1);
  std::string expected = GetParam().message;
  const std::string folder = (recordings_.path() / "").string();
  if (const auto at = expected.find("<folder>/"); at != std::string::npos) expected.replace(at, 9, folder);
  EXPECT_EQ(run.err, expected);
  EXPECT_TRUE(ReadFile(work_ / "bank.tb") == existing);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CliPackFailureTest,
    ::testing::Values(
        PackFailureCase{"comma_is_not_the_separator",
                        {"--gain", "1,5"},
                        "",
                        "tamberlo-cli: '1,5' is not a valid floating point value.\n"},
        PackFailureCase{
            "gain_beyond_float", {"--gain", "1e39"}, "", "tamberlo-cli: '1e39' is not a valid floating point value.\n"},
        PackFailureCase{"number_above_255",
                        {},
                        "300.wav",
                        "tamberlo-cli: Recording \"<folder>/300.wav\" has recording number 300; the archive's index "
                        "holds numbers 0 to 255.\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CliTest, PackWarnsAboutAHeaderThatIsNotPlainButPacksAsTheWindowDoes) {
  // A LIST chunk between "fmt " and "data": bytes 40-43 hold the LIST size, 4.
  Bytes wav = Wav({});
  wav.resize(36);
  const Bytes rest = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'a', 'b', 'c', 'd', 'd', 'a', 't', 'a', 2, 0, 0, 0, 7, 9};
  wav.insert(wav.end(), rest.begin(), rest.end());
  WriteFile(recordings_ / "3.wav", wav);
  const Outcome run = Run({"pack", Folder(), "-o", InWork("bank.tb"), "-q", "--gain", "1.0"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err,
            "tamberlo-cli: warning: 3.wav: no \"data\" chunk at byte 36 (the samples do not start at byte 44)\n"
            "tamberlo-cli: warning: 3.wav: data size 4 is not the 14 bytes that follow the header\n");
  // Whatever follows the header is packed: the four bytes "abcd".
  const Bytes archive = ReadFile(work_ / "bank.tb");
  EXPECT_TRUE(Bytes(archive.begin() + 2064, archive.end()) == Bytes({'a', 'b', 'c', 'd'}));
}

struct UsageCase {
  const char* label;
  std::vector<std::string> args;
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.label; }

class CliUsageTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsageTest, ExitsTwoWithAUsageLine) {
  const Outcome run = Run(GetParam().args);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.rfind("tamberlo-cli: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("usage: tamberlo-cli"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, CliUsageTest,
    ::testing::Values(UsageCase{"no_subcommand", {}}, UsageCase{"unknown_option", {"scan", ".", "--fast"}},
                      UsageCase{"missing_output", {"pack", "."}}, UsageCase{"missing_folder", {"scan"}},
                      UsageCase{"unknown_language", {"pack", ".", "-o", "x.tb", "--language", "french"}},
                      UsageCase{"rate_not_a_number", {"unpack", "x.tb", "d", "--rate", "fast"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CliTest, VersionAndHelp) {
  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "V1.02.01\n");
  for (const char* sub : {"scan", "pack", "inspect", "unpack", "check"}) {
    const Outcome help = Run({sub, "--help"});
    EXPECT_EQ(help.exitCode, 0) << sub;
    EXPECT_NE(help.out.find(sub), std::string::npos) << sub;
  }
}

TEST_F(CliTest, InspectListsTheEntriesInUse) {
  WriteFile(work_ / "bank.tb", ThreeRecordingArchive(1));
  const Outcome run = Run({"inspect", InWork("bank.tb")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "language 1 (English)\n"
            "number  offset  length\n"
            "     1    2064       1\n"
            "     2    2065       2\n"
            "    10    2067       1\n"
            "data size 4\n");

  const Outcome json = Run({"inspect", InWork("bank.tb"), "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::parse(R"({"language": 1, "dataSize": 4, "entries": [
      {"number": 1, "offset": 2064, "length": 1}, {"number": 2, "offset": 2065, "length": 2},
      {"number": 10, "offset": 2067, "length": 1}]})"));
}

TEST_F(CliTest, InspectSkipsEntriesNotInUse) {
  // The archive of a pack before any folder: every entry is zero, none in use.
  Bytes archive(2064, 0);
  WriteFile(work_ / "zero.tb", archive);
  const Outcome run = Run({"inspect", InWork("zero.tb"), "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json::parse(R"({"language": 0, "dataSize": 0, "entries": []})"));
}

TEST_F(CliTest, InspectRefusesABrokenArchive) {
  Bytes cut = ThreeRecordingArchive(0);
  cut.resize(2066);  // entry 10's one sample at 2067 is gone
  WriteFile(work_ / "cut.tb", cut);
  Outcome run = Run({"inspect", InWork("cut.tb")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tamberlo-cli: Archive \"" + InWork("cut.tb") +
                         "\": index entry 2 points at bytes 2065 to 2067, outside the sample data from byte 2064 to "
                         "2066.\n");

  cut.resize(2000);
  WriteFile(work_ / "cut.tb", cut);
  run = Run({"inspect", InWork("cut.tb")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tamberlo-cli: Archive \"" + InWork("cut.tb") +
                         "\" is 2000 bytes long, shorter than the 2064 bytes of its header and index.\n");

  run = Run({"inspect", InWork("missing.tb")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("tamberlo-cli: Cannot open file \"" + InWork("missing.tb") + "\". ", 0), 0u) << run.err;
}

TEST_F(CliTest, UnpackWritesCanonicalRecordings) {
  WriteFile(work_ / "bank.tb", ThreeRecordingArchive(1));
  const Outcome run = Run({"unpack", InWork("bank.tb"), InWork("out"), "--rate", "16000"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::FolderEntries(work_ / "out"), (std::vector<std::string>{"1.wav", "10.wav", "2.wav"}));
  Bytes expected = Wav({255, 72});
  // 16000 = 0x3E80 samples and bytes per second.
  for (std::size_t at : {24, 28}) {
    expected[at] = 0x80;
    expected[at + 1] = 0x3E;
  }
  EXPECT_TRUE(ReadFile(work_ / "out" / "2.wav") == expected);
}

TEST_F(CliTest, PackUnpackPackGivesTheSameBytes) {
  WriteFile(recordings_ / "0.wav", Wav(testing::Samples(1000)));
  WriteFile(recordings_ / "7.wav", Wav({}));
  WriteFile(recordings_ / "255.wav", Wav(testing::Samples(300, 5)));
  ASSERT_EQ(Run({"pack", Folder(), "-o", InWork("first.tb"), "--language", "english", "--gain", "0.75"}).exitCode, 0);
  ASSERT_EQ(Run({"unpack", InWork("first.tb"), InWork("unpacked")}).exitCode, 0);
  const Outcome again =
      Run({"pack", InWork("unpacked"), "-o", InWork("second.tb"), "--language", "english", "--gain", "1.0"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(ReadFile(work_ / "first.tb") == ReadFile(work_ / "second.tb"));
}

TEST_F(CliTest, CheckPassesPlainRecordings) {
  AddThreeRecordings();
  const Outcome run = Run({"check", Folder()});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out, "1.wav: ok\n2.wav: ok\n10.wav: ok\nAll 3 recordings are plain and packable\n");
  EXPECT_FALSE(std::filesystem::exists(work_ / "Record-wav.txt"));
}

TEST_F(CliTest, CheckNamesEveryProblem) {
  WriteFile(recordings_ / "1.wav", Wav({1, 2}));
  Bytes stereo = Wav({1, 2});
  stereo[22] = 2;
  WriteFile(recordings_ / "2.wav", stereo);
  WriteFile(recordings_ / "300.wav", Wav({1}));
  WriteFile(recordings_ / "4.wav", Wav({1, 2}, 9));
  const Outcome run = Run({"check", Folder()});
  EXPECT_EQ(run.exitCode, 1);
  const std::string folder = (recordings_.path() / "").string();
  EXPECT_EQ(run.out,
            "1.wav: ok\n"
            "2.wav:\n"
            "  not plain: 2 channels, not 1\n"
            "4.wav:\n"
            "  not plain: data size 9 is not the 2 bytes that follow the header\n"
            "  the pack would refuse it: Recording \"" +
                folder +
                "4.wav\" does not have the plain 44-byte WAV "
                "header this tool reads: its data size field says 9 bytes, but 2 bytes follow the header\n"
                "300.wav:\n"
                "  the pack would refuse it: Recording \"" +
                folder +
                "300.wav\" has recording number 300; the "
                "archive's index holds numbers 0 to 255\n"
                "Not all 4 recordings are plain and packable\n");
  EXPECT_FALSE(std::filesystem::exists(work_ / "Record-wav.txt"));
}

}  // namespace
}  // namespace tamberlo
