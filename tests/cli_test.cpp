// Runs tamberlo-cli as a real process and checks what it prints, what it
// writes and how it exits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "fixtures.h"
#include "tamberlo/version.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>
#endif

namespace tamberlo {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::ReadText;
using testing::TempDir;
using testing::Wav;
using testing::WriteFile;

class CliTest : public ::testing::Test {
 protected:
  // Moves the test process into the work folder, so relative names on a command line and the
  // listing file Record-wav.txt end up there and not where the tests were started.
  CliTest() : cwd_(work_.path()) {}

  // The second argument is the folder that receives the captured stdout and stderr; a test that
  // lists the work folder sees those two files as well.
  Outcome Run(const std::vector<std::string>& args) { return RunCli(args, work_.path()); }

  std::string Folder() const { return recordings_.path().string(); }
  std::string InWork(const std::string& name) const { return (work_ / name).string(); }

  // The Overview's three recordings.
  void AddThreeRecordings() {
    // Numeric order (1, 2, 10) differs from text order (1, 10, 2), and the files are written in
    // neither, so a wrong sort shows. The sample values are picked for what gain 2 does to them.
    WriteFile(recordings_ / "2.wav", Wav({200, 100}));
    WriteFile(recordings_ / "10.wav", Wav({130}));
    WriteFile(recordings_ / "1.wav", Wav({0}));
  }

  // What packing the three recordings gives: gain 2 turns 0 into 0 (clipped),
  // 200 into 255 (clipped), 100 into 72 and 130 into 132.
  static Bytes ThreeRecordingArchive(std::uint8_t language) {
    // 16 bytes of header and 256 index entries of 8 bytes make 2064. Whatever is not set below
    // stays 0xFF, which is how the entries of unused numbers look after a pack.
    Bytes archive(2064, 0xFF);
    archive[0] = language;
    // An entry holds the offset in its first bytes, low byte first, and the length from its fifth
    // byte. 0x0810 is 2064, where the samples begin; 2.wav follows at 2065 with two samples,
    // 10.wav at 2067 with one.
    const Bytes entries[][2] = {{{1}, {0x10, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0xFF}},
                                {{2}, {0x11, 0x08, 0x00, 0x00, 0x02, 0x00, 0x00, 0xFF}},
                                {{10}, {0x13, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0xFF}}};
    // Entry n starts at 16 + 8 * n, so these three go to bytes 24, 32 and 96, whatever order the
    // recordings were packed in.
    for (const auto& [number, entry] : entries)
      std::copy(entry.begin(), entry.end(), archive.begin() + 16 + 8 * number[0]);
    // Gain works on the distance from the zero level 128: 100 is 28 below, so it becomes 128 - 56
    // = 72, and 200 would become 272, which is cut to 255. The bytes follow the order of the
    // recording numbers.
    for (std::uint8_t sample : {0, 255, 72, 132}) archive.push_back(sample);
    return archive;
  }

  TempDir recordings_;
  TempDir work_;
  // Declared after work_, so it is built once the folder exists and destroyed before the folder's
  // own object is. Keep this order when members are added.
  testing::WorkingDirectory cwd_;
};

TEST_F(CliTest, ScanPrintsTheOrderedNamesAndWritesTheListing) {
  AddThreeRecordings();
  const Outcome run = Run({"scan", Folder()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "1.wav\n2.wav\n10.wav\n");
  // The listing counts positions from 0 and does not give recording numbers, which is why 10.wav
  // is Record 2. Lines end in CR LF on all systems.
  EXPECT_EQ(ReadText(work_ / "Record-wav.txt"), "Record 0,1.wav\r\nRecord 1,2.wav\r\nRecord 2,10.wav\r\n");
}

TEST_F(CliTest, ScanFailureIsTheWindowsMessage) {
  // The digits of the file name are what is read as the number; desktop.ini has none, hence the
  // empty quotes in the message. One such entry stops the whole scan, and no names are printed.
  WriteFile(recordings_ / "desktop.ini", {});
  const Outcome run = Run({"scan", Folder()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "tamberlo-cli: '' is not a valid integer value (entry \"desktop.ini\" in folder \"" + Folder() + "\")\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(CliTest, PackWritesTheArchiveAndReportsEachRecording) {
  AddThreeRecordings();
  const Outcome run = Run({"pack", Folder(), "-o", InWork("bank.tb"), "--language", "English"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The two samples the gain clipped are told; the archive is written all the same.
  EXPECT_EQ(run.err,
            "tamberlo-cli: warning: The gain 2 clips 2 samples in 2 recordings, which the device plays distorted: "
            "1.wav (1), 2.wav (1). A lower gain (--gain) fixes it.\n");
  EXPECT_TRUE(ReadFile(work_ / "bank.tb") == ThreeRecordingArchive(1));
  // The numbers are right-aligned to three places. Four bytes of 4,192,240 round to 0.00%, and the
  // archive is 2064 + 4 = 2068 bytes.
  EXPECT_EQ(run.out,
            "  1  1.wav  1 bytes, 1 clipped\n"
            "  2  2.wav  2 bytes, 1 clipped\n"
            " 10  10.wav  1 bytes, 0 clipped\n"
            "Packed 3 recordings: 4 of 4,192,240 sample bytes used (0.00%), archive 2068 bytes, 2 samples clipped\n");
  EXPECT_EQ(ReadText(work_ / "Record-wav.txt"), "Record 0,1.wav\r\nRecord 1,2.wav\r\nRecord 2,10.wav\r\n");
}

// Passes neither --language nor --gain, so the expected archive with language byte 0 and doubled
// samples pins both defaults.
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
  // An empty string means that no second file is written.
  const char* recording;  // written into the folder beside 1.wav
  std::string message;    // how the error output begins
  // Most failures exit 1; the cases that are wrong usage set 2 themselves.
  int exitCode = 1;
};
void PrintTo(const PackFailureCase& c, std::ostream* os) { *os << c.label; }

class CliPackFailureTest : public CliTest, public ::testing::WithParamInterface<PackFailureCase> {};

TEST_P(CliPackFailureTest, LeavesTheExistingArchiveUntouched) {
  // Contents no pack could produce, so a rewritten, cut or deleted file is noticed whatever the
  // failure.
  const Bytes existing = {'o', 'l', 'd'};
  WriteFile(work_ / "bank.tb", existing);
  WriteFile(recordings_ / "1.wav", Wav({1}));
  if (*GetParam().recording) WriteFile(recordings_ / GetParam().recording, Wav({1}));
  std::vector<std::string> args = {"pack", Folder(), "-o", InWork("bank.tb")};
  args.insert(args.end(), GetParam().extraArgs.begin(), GetParam().extraArgs.end());
  const Outcome run = Run(args);
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  // The temporary folder is not known when the cases are defined, so a message carries the 9
  // characters <folder>/ in its place. Appending an empty name to the path adds the separator of
  // the platform.
  std::string expected = GetParam().message;
  const std::string folder = (recordings_.path() / "").string();
  if (const auto at = expected.find("<folder>/"); at != std::string::npos) expected.replace(at, 9, folder);
  // Compares only as much as the case spells out, because wrong usage prints more text after its
  // message.
  EXPECT_EQ(run.err.substr(0, expected.size()), expected);
  EXPECT_TRUE(ReadFile(work_ / "bank.tb") == existing);
}

// The gain cases fail while the command line is read (exit 2); the recording number is found out
// only when the folder is looked at (exit 1). 1e39 is a valid number, yet above the largest 32-bit
// float.
INSTANTIATE_TEST_SUITE_P(
    Failures, CliPackFailureTest,
    ::testing::Values(
        PackFailureCase{
            "comma_is_not_the_separator", {"--gain", "1,5"}, "", "tamberlo-cli: --gain: '1,5' is not a number.\n", 2},
        PackFailureCase{"gain_beyond_float",
                        {"--gain", "1e39"},
                        "",
                        "tamberlo-cli: --gain: The gain 1e39 is beyond what a gain can be (a 32-bit float, at most "
                        "about 3.4e38)\n",
                        2},
        PackFailureCase{"number_above_255",
                        {},
                        "300.wav",
                        "tamberlo-cli: Recording \"<folder>/300.wav\" has recording number 300; the archive's index "
                        "holds numbers 0 to 255.\n"}),
    testing::CaseLabel());

TEST_F(CliTest, PackWarnsAboutAHeaderThatIsNotPlainButPacksAsTheWindowDoes) {
  // A LIST chunk between "fmt " and "data": bytes 40-43 hold the LIST size, 4.
  Bytes wav = Wav({});
  // Keeps the RIFF header and the fmt chunk, bytes 0 to 35. The LIST chunk then starts where a
  // plain file has its data chunk, and its text abcd falls on byte 44, where the samples are read
  // from.
  wav.resize(36);
  const Bytes rest = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'a', 'b', 'c', 'd', 'd', 'a', 't', 'a', 2, 0, 0, 0, 7, 9};
  wav.insert(wav.end(), rest.begin(), rest.end());
  WriteFile(recordings_ / "3.wav", wav);
  const Outcome run = Run({"pack", Folder(), "-o", InWork("bank.tb"), "-q", "--gain", "1.0"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The 14 bytes are the 4 of abcd, the 8 of the real data chunk's name and size, and its 2
  // samples. A size smaller than what follows is only a warning; one that is larger gets the
  // recording refused.
  EXPECT_EQ(run.err,
            "tamberlo-cli: warning: 3.wav: no \"data\" chunk at byte 36 (the samples do not start at byte 44)\n"
            "tamberlo-cli: warning: 3.wav: data size 4 is not the 14 bytes that follow the header.\n");
  // Whatever follows the header is packed: the four bytes "abcd".
  const Bytes archive = ReadFile(work_ / "bank.tb");
  // Gain 1.0 above keeps the samples as they are, so the four letters can be compared directly.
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
  // Checks the start of the text: searching backwards from position 0 can match nowhere else.
  EXPECT_EQ(run.err.rfind("tamberlo-cli: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("usage: tamberlo-cli"), std::string::npos) << run.err;
}

// Files such as x.tb and l.csv do not exist in the work folder. Exit status 2 therefore also shows
// that the arguments are judged before a file is opened, which would fail with 1.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, CliUsageTest,
    ::testing::Values(UsageCase{"no_subcommand", {}}, UsageCase{"unknown_option", {"scan", ".", "--fast"}},
                      UsageCase{"missing_output", {"pack", "."}}, UsageCase{"missing_folder", {"scan"}},
                      UsageCase{"unknown_language", {"pack", ".", "-o", "x.tb", "--language", "french"}},
                      UsageCase{"rate_not_a_number", {"unpack", "x.tb", "d", "--rate", "fast"}},
                      UsageCase{"pack_to_an_empty_name", {"pack", ".", "-o", ""}},
                      UsageCase{"prepare_to_an_empty_name", {"prepare", ".", "-o", ""}},
                      UsageCase{"build_to_an_empty_name", {"build", "l.csv", "-o", "", "--language", "english"}},
                      UsageCase{"header_of_an_empty_name",
                                {"build", "l.csv", "-o", "x.tb", "--language", "english", "--header", ""}},
                      UsageCase{"unpack_to_an_empty_name", {"unpack", "x.tb", ""}}),
    testing::CaseLabel());

TEST_F(CliTest, VersionAndHelp) {
  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // Both names of the one version: the package's and the window's.
  EXPECT_EQ(version.out, std::string(kPackageVersion) + " (" + kVersionText + " as the window names it)\n");
  EXPECT_NE(Run({"--help"}).out.find("Exit status: 0 done"), std::string::npos);
  const Outcome listed = Run({"--list-subcommands"});
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_EQ(listed.out.rfind("scan\npack\n", 0), 0u) << listed.out;
  // Takes the subcommands from the program's own list, so a new one is checked here without a
  // change to the test.
  std::istringstream subcommands(listed.out);
  for (std::string sub; std::getline(subcommands, sub);) {
    const Outcome help = Run({sub, "--help"});
    EXPECT_EQ(help.exitCode, 0) << sub;
    EXPECT_NE(help.out.find(sub), std::string::npos) << sub;
    // The program's exit status is said once, in its own --help; a
    // positional is named once ("FOLDER REQUIRED").
    EXPECT_EQ(help.out.find("Exit status: 0 done"), std::string::npos) << sub << "\n" << help.out;
    EXPECT_EQ(help.out.find("FOLDER FOLDER"), std::string::npos) << sub << "\n" << help.out;
    EXPECT_EQ(help.out.find("FILE FILE "), std::string::npos) << sub << "\n" << help.out;
  }
}

TEST_F(CliTest, InspectListsTheEntriesInUse) {
  WriteFile(work_ / "bank.tb", ThreeRecordingArchive(1));
  const Outcome run = Run({"inspect", InWork("bank.tb")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The offsets count from the start of the file, so the first is 2064, not 0. Unused numbers are
  // left out of the table.
  EXPECT_EQ(run.out,
            "language 1 (English)\n"
            "number  offset  length\n"
            "     1    2064       1\n"
            "     2    2065       2\n"
            "    10    2067       1\n"
            "data size 4\n");

  const Outcome json = Run({"inspect", InWork("bank.tb"), "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // Compared as parsed values, so the spacing and the order of keys may change, but not the order
  // of the entries.
  EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::parse(R"({"language": 1, "dataSize": 4, "entries": [
      {"number": 1, "offset": 2064, "length": 1}, {"number": 2, "offset": 2065, "length": 2},
      {"number": 10, "offset": 2067, "length": 1}]})"));
}

// An archive can mark an unused number with zeros, as here, or with 0xFF, as ThreeRecordingArchive
// does; neither may show up as an entry.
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
  // Entry 2 is the one named because its second sample is cut off too: it runs from 2065 to 2067
  // while the file ends at 2066. It comes before entry 10, and the first bad entry is reported.
  EXPECT_EQ(run.err, "tamberlo-cli: Archive \"" + InWork("cut.tb") +
                         "\": index entry 2 points at bytes 2065 to 2067, outside the sample data from byte 2064 to "
                         "2066.\n");

  // Shorter than the index itself, so there are no entries to judge and the length alone is the
  // error.
  cut.resize(2000);
  WriteFile(work_ / "cut.tb", cut);
  run = Run({"inspect", InWork("cut.tb")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tamberlo-cli: Archive \"" + InWork("cut.tb") +
                         "\" is 2000 bytes long, shorter than the 2064 bytes of its header and index.\n");

  run = Run({"inspect", InWork("missing.tb")});
  EXPECT_EQ(run.exitCode, 1);
  // The rest of the message is not compared, as the system's own reason differs between platforms.
  EXPECT_EQ(run.err.rfind("tamberlo-cli: Cannot open file \"" + InWork("missing.tb") + "\". ", 0), 0u) << run.err;
}

TEST_F(CliTest, UnpackWritesCanonicalRecordings) {
  WriteFile(work_ / "bank.tb", ThreeRecordingArchive(1));
  const Outcome run = Run({"unpack", InWork("bank.tb"), InWork("out"), "--rate", "16000"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // FolderEntries gives the names in text order, so 10.wav stands before 2.wav.
  EXPECT_EQ(testing::FolderEntries(work_ / "out"), (std::vector<std::string>{"1.wav", "10.wav", "2.wav"}));
  // The samples as the archive stores them, after the gain: 255 and 72, not the 200 and 100 that
  // were recorded.
  Bytes expected = Wav({255, 72});
  // 16000 = 0x3E80 samples and bytes per second.
  for (std::size_t at : {24, 28}) {
    // Bytes 24 and 28 of a WAV header begin the sample rate and the byte rate, which are equal for
    // 8-bit mono. Low byte first, 0x3E80 is 80 3E; the upper two bytes are zero at this rate and
    // need no change.
    expected[at] = 0x80;
    expected[at + 1] = 0x3E;
  }
  EXPECT_TRUE(ReadFile(work_ / "out" / "2.wav") == expected);
}

TEST_F(CliTest, PackUnpackPackGivesTheSameBytes) {
  // Covers both ends of the index, 0 and 255, and a recording without a single sample, which must
  // come back as an empty file and be packed again.
  WriteFile(recordings_ / "0.wav", Wav(testing::Samples(1000)));
  WriteFile(recordings_ / "7.wav", Wav({}));
  WriteFile(recordings_ / "255.wav", Wav(testing::Samples(300, 5)));
  ASSERT_EQ(Run({"pack", Folder(), "-o", InWork("first.tb"), "--language", "english", "--gain", "0.75"}).exitCode, 0);
  ASSERT_EQ(Run({"unpack", InWork("first.tb"), InWork("unpacked")}).exitCode, 0);
  // The first pack has already applied 0.75 to the samples. Gain 1.0 keeps them this time, where
  // the default of 2 would change them once more.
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
  // Unlike scan and pack, check leaves no listing file behind.
  EXPECT_FALSE(std::filesystem::exists(work_ / "Record-wav.txt"));
}

TEST_F(CliTest, CheckNamesEveryProblem) {
  WriteFile(recordings_ / "1.wav", Wav({1, 2}));
  Bytes stereo = Wav({1, 2});
  // Byte 22 of a WAV header is the channel count. Only the header changes; the two sample bytes
  // stay.
  stereo[22] = 2;
  WriteFile(recordings_ / "2.wav", stereo);
  WriteFile(recordings_ / "300.wav", Wav({1}));
  // The second argument overrides the data size field: it claims 9 bytes where 2 follow.
  WriteFile(recordings_ / "4.wav", Wav({1, 2}, 9));
  const Outcome run = Run({"check", Folder()});
  EXPECT_EQ(run.exitCode, 1);
  const std::string folder = (recordings_.path() / "").string();
  // Being plain and being packable are separate verdicts. Stereo is not plain but would still be
  // packed, 300.wav is plain but has no place in the index, and 4.wav fails on both counts. The
  // order is by number, so 300.wav comes last.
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

struct UnsearchableCase {
  const char* label;
  std::string folder;  // <work>/ stands for the work folder
};
void PrintTo(const UnsearchableCase& c, std::ostream* os) { *os << c.label; }

class CliUnsearchableFolderTest : public CliTest, public ::testing::WithParamInterface<UnsearchableCase> {};

TEST_P(CliUnsearchableFolderTest, PackStopsAndKeepsTheArchive) {
  // A real archive stands at the output path, so a pack that took the folder for an empty one and
  // wrote a bank without recordings would be noticed.
  const Bytes existing = ThreeRecordingArchive(0);
  WriteFile(work_ / "keep.tb", existing);
  WriteFile(work_ / "plain-file", {1});
  std::string folder = GetParam().folder;
  // The seven characters <work>/ are replaced here because the temporary folder does not exist yet
  // when the cases are defined.
  if (folder.rfind("<work>/", 0) == 0) folder = InWork(folder.substr(7));
  const Outcome run = Run({"pack", folder, "-o", InWork("keep.tb")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("tamberlo-cli: Cannot open folder \"", 0), 0u) << run.err;
  EXPECT_TRUE(ReadFile(work_ / "keep.tb") == existing);
  const Outcome check = Run({"check", folder});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(check.err.rfind("tamberlo-cli: Cannot open folder \"", 0), 0u) << check.err;
}

INSTANTIATE_TEST_SUITE_P(Folders, CliUnsearchableFolderTest,
                         ::testing::Values(UnsearchableCase{"missing", "<work>/no-such-folder"},
                                           UnsearchableCase{"plain_file", "<work>/plain-file"}),
                         testing::CaseLabel());

TEST_F(CliTest, PackToStandardOutputWritesTheArchiveThereAndReportsOnStandardError) {
  AddThreeRecordings();
  const Outcome run = Run({"pack", Folder(), "-o", "-", "--language", "english"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Bytes expected = ThreeRecordingArchive(1);
  // With the archive on standard output, the report has to go to standard error; a single line of
  // text among the bytes would spoil the bank.
  EXPECT_TRUE(Bytes(run.out.begin(), run.out.end()) == expected);
  EXPECT_NE(run.err.find("Packed 3 recordings"), std::string::npos) << run.err;
  // The dash must be taken as standard output and not as the name of a file in the current folder.
  EXPECT_FALSE(std::filesystem::exists(work_ / "-"));
}

TEST_F(CliTest, PackAndCheckWarnAboutWhatThePackCannotReach) {
  // Leading zeros do not count, so both names give number 7. Index entry 7 can point to one of
  // them only, and the other's sample lies in the archive with no entry to reach it. 2064 + 2
  // samples make 2066 bytes.
  WriteFile(recordings_ / "7.wav", Wav({1}));
  WriteFile(recordings_ / "007.wav", Wav({2}));
  const Outcome pack = Run({"pack", Folder(), "-o", InWork("bank.tb"), "-q", "--gain", "1"});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_NE(pack.err.find("warning: Recordings \""), std::string::npos) << pack.err;
  EXPECT_NE(pack.err.find("share recording number 7"), std::string::npos) << pack.err;
  // Behaviour and bytes as before: both are packed, entry 7 points at the last.
  const Bytes archive = ReadFile(work_ / "bank.tb");
  EXPECT_EQ(archive.size(), 2066u);
  const Outcome check = Run({"check", Folder()});
  EXPECT_NE(check.err.find("share recording number 7"), std::string::npos) << check.err;
}

TEST_F(CliTest, PackSaysWhenTheListingFileWasNotWritten) {
  AddThreeRecordings();
  // A folder under the listing's name makes writing that file fail on any system. The listing is a
  // by-product, so the pack warns, still writes the bank and exits 0.
  std::filesystem::create_directory(work_ / "Record-wav.txt");
  const Outcome run = Run({"pack", Folder(), "-o", InWork("bank.tb"), "-q"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Compared by its start, because the warning about clipped samples follows it at the default
  // gain.
  EXPECT_EQ(run.err.rfind("tamberlo-cli: warning: the listing file Record-wav.txt was not written", 0), 0u) << run.err;
  EXPECT_TRUE(ReadFile(work_ / "bank.tb") == ThreeRecordingArchive(0));
}

// Where scan stops at the first such entry, check goes on and lists them all. The minus sign in
// -1.wav is not read as part of a number.
TEST_F(CliTest, CheckNamesEveryEntryWithoutANumber) {
  WriteFile(recordings_ / "1.wav", Wav({1}));
  WriteFile(recordings_ / "Thumbs.db", {});
  WriteFile(recordings_ / "-1.wav", Wav({1}));
  const Outcome run = Run({"check", Folder()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("Thumbs.db:\n  the pack would refuse it: it has no recording number"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("-1.wav:\n  the pack would refuse it: it has no recording number"), std::string::npos)
      << run.out;
  // Can only come from 1.wav itself, since the line for -1.wav ends right after its colon.
  EXPECT_NE(run.out.find("1.wav: ok\n"), std::string::npos) << run.out;
}

TEST_F(CliTest, LongGainTextIsShortenedInTheMessage) {
  AddThreeRecordings();
  const std::string gain(5000, '9');  // within the Windows command line's limit
  const Outcome run = Run({"pack", Folder(), "-o", InWork("bank.tb"), "--gain", gain + "x"});
  EXPECT_EQ(run.exitCode, 2);
  // The first 40 characters are shown, and the 5001 bytes are the 5000 nines and the x that makes
  // the text no number.
  EXPECT_EQ(run.err.rfind("tamberlo-cli: --gain: '" + std::string(40, '9') + "... (5001 bytes)' is not a number.\n", 0),
            0u)
      << run.err;
}

TEST_F(CliTest, InspectAndUnpackRefuseAFileLargerThanAnyArchive) {
  WriteFile(work_ / "big.tb", {});
  // 2 to the power of 32 bytes, a size that would wrap to 0 in a 32-bit count. The braces make the
  // shift run in a wide type, as 4 << 30 overflows an int.
  std::filesystem::resize_file(work_ / "big.tb", std::uintmax_t{4} << 30);
  for (const char* sub : {"inspect", "unpack"}) {
    std::vector<std::string> args = {sub, InWork("big.tb")};
    // Unpack takes a folder as its second argument; inspect takes the archive alone.
    if (std::string(sub) == "unpack") args.push_back(InWork("out"));
    const Outcome run = Run(args);
    EXPECT_EQ(run.exitCode, 1) << sub;
    EXPECT_EQ(run.err, "tamberlo-cli: Archive \"" + InWork("big.tb") +
                           "\" is 4,294,967,296 bytes long; an archive is at most 4,194,304 bytes.\n")
        << sub;
  }
  EXPECT_FALSE(std::filesystem::exists(work_ / "out"));
}

TEST_F(CliTest, UnpackLeavesExistingRecordingsAloneUnlessForced) {
  AddThreeRecordings();
  // Packed at the default gain on purpose: the bank holds 255 and 72 for 2.wav where the folder
  // has 200 and 100, so a replaced file can be told from an untouched one.
  ASSERT_EQ(Run({"pack", Folder(), "-o", InWork("bank.tb"), "-q"}).exitCode, 0);
  const Bytes original = ReadFile(recordings_ / "2.wav");
  Outcome run = Run({"unpack", InWork("bank.tb"), Folder()});
  EXPECT_EQ(run.exitCode, 1);
  // All the names in the way are listed, in the order of their numbers, before anything is
  // written. The folder therefore stays whole and is not half replaced.
  EXPECT_EQ(run.err,
            "tamberlo-cli: Folder \"" + Folder() +
                "\" already holds \"1.wav\", \"2.wav\" and \"10.wav\", which the unpack would replace; nothing was "
                "written "
                "(--force replaces them)\n");
  EXPECT_TRUE(ReadFile(recordings_ / "2.wav") == original);
  run = Run({"unpack", InWork("bank.tb"), Folder(), "--force"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(ReadFile(recordings_ / "2.wav") == Wav({255, 72}));
}

TEST_F(CliTest, UnpackIntoAFileSaysTheFolderCannotBeMade) {
  // The archive is good, so the file standing where the output folder should go is the only thing
  // that can fail.
  WriteFile(work_ / "bank.tb", ThreeRecordingArchive(0));
  WriteFile(work_ / "taken", {1});
  const Outcome run = Run({"unpack", InWork("bank.tb"), InWork("taken")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("tamberlo-cli: Cannot create folder \"" + InWork("taken") + "\". ", 0), 0u) << run.err;
}

#ifndef _WIN32
// Packs killed at random moments, by each signal a user or a system sends,
// leave either the old archive or the new one. Ctrl-C and a kill leave no
// temporary file; SIGKILL, which no program sees, may leave the hidden file
// it was naming at that moment (".tamberlo-PID-RANDOM.part", PID its own),
// which the next save into the folder removes.
TEST_F(CliTest, InterruptedPacksLeaveNoTemporaryFiles) {
  // Together 4,180,000 samples, close to the 4,192,240 a bank holds, so that a pack lasts long
  // enough for a signal to arrive in the middle of it.
  for (const char* name : {"1.wav", "2.wav"}) WriteFile(recordings_ / name, Wav(testing::Samples(2'090'000)));
  std::filesystem::create_directory(work_ / "out");
  const std::string archive = (work_ / "out" / "bank.tb").string();
  // Starts the program by hand and returns at once, because the test needs its process id to send
  // a signal while it runs.
  const auto spawn = [&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The output goes to the work folder and not to out, whose entries are checked after each
      // round. Appending keeps the text of all the packs in one file.
      const int output = ::open((work_ / "child-output").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(output, 1);
      ::dup2(output, 2);
      const std::string cli = CliPath();
      const std::string folder = Folder();
      ::execl(cli.c_str(), cli.c_str(), "pack", folder.c_str(), "-o", archive.c_str(), "-q", nullptr);
      ::_exit(127);
    }
    return pid;
  };
  // The first pack runs undisturbed. It gives the duration that the random delays are drawn from,
  // and leaves an old archive for the interrupted packs to keep.
  const auto started = std::chrono::steady_clock::now();
  int status = 0;
  ::waitpid(spawn(), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  // A fixed seed, so the same sequence of numbers is drawn in every run; the moments still shift
  // with the measured duration.
  std::mt19937 random(4);
  const int signals[] = {SIGINT, SIGTERM, SIGKILL};
  std::set<std::string> killedUnseen;  // the pids of the packs SIGKILL ended
  const std::regex hidden(R"(\.tamberlo-([0-9]+)-[0-9a-f]{16}\.part)");
  // 45 rounds over three signals give 15 of each.
  for (int round = 0; round < 45; ++round) {
    const pid_t pid = spawn();
    // Waits between 0 and the full duration, ends included, so a signal may come before the
    // program has done anything or after it has finished.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (full.count() + 1)));
    ::kill(pid, signals[round % 3]);
    ::waitpid(pid, &status, 0);
    // Noted even when the pack had already finished by then; this only allows a leftover with that
    // process id and does not demand one.
    if (signals[round % 3] == SIGKILL) killedUnseen.insert(std::to_string(pid));
    for (const std::string& entry : testing::FolderEntries(work_ / "out")) {
      std::smatch match;
      if (entry == "bank.tb") continue;
      // The process id in the name must belong to a pack ended by SIGKILL; a file left after
      // Ctrl-C or SIGTERM fails. match[1] is read only once the pattern has matched.
      EXPECT_TRUE(std::regex_match(entry, match, hidden) && killedUnseen.count(match[1].str()) > 0)
          << "round " << round << " left " << entry;
    }
  }
  ::waitpid(spawn(), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The last pack ran to its end, so it must also have cleared away what the killed ones left.
  EXPECT_EQ(testing::FolderEntries(work_ / "out"), std::vector<std::string>{"bank.tb"});
  EXPECT_EQ(ReadFile(archive).size(), 2064u + 2 * 2'090'000u);
}
#endif

// 0 means the same, 1 different and 2 trouble. A file that cannot be opened therefore exits 2
// here, where inspect exits 1, so that a script does not take it for a difference.
TEST_F(CliTest, DiffExitsAsCmpDoes) {
  WriteFile(work_ / "a.tb", ThreeRecordingArchive(0));
  WriteFile(work_ / "b.tb", ThreeRecordingArchive(0));
  Outcome run = Run({"diff", InWork("a.tb"), InWork("b.tb")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  WriteFile(work_ / "b.tb", ThreeRecordingArchive(1));
  run = Run({"diff", InWork("a.tb"), InWork("b.tb")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "language 0 (Chinese) -> 1 (English)\n");
  run = Run({"diff", InWork("a.tb"), InWork("missing.tb")});
  EXPECT_EQ(run.exitCode, 2);
}

// A 16-bit stereo recording at 44.1 kHz, written by hand: a square-ish wave
// of 100 Hz at half scale, one second.
Bytes StereoWav16() {
  const std::uint32_t frames = 44100;
  // Four bytes a frame: two channels of two bytes. That makes 176,400 bytes for the one second.
  const std::uint32_t dataSize = frames * 4;
  Bytes wav = {'R', 'I', 'F', 'F'};
  // Appends the n low bytes of v, lowest first, as WAV files store their numbers: put(44100, 4)
  // gives 44 AC 00 00.
  const auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) wav.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put(36 + dataSize, 4);
  for (char c : std::string("WAVEfmt ")) wav.push_back(static_cast<std::uint8_t>(c));
  // The fmt chunk: its size 16, format 1 (PCM), 2 channels, the rate, the bytes per second, 4
  // bytes a frame and 16 bits a sample.
  put(16, 4), put(1, 2), put(2, 2), put(44100, 4), put(44100 * 4, 4), put(4, 2), put(16, 2);
  for (char c : std::string("data")) wav.push_back(static_cast<std::uint8_t>(c));
  put(dataSize, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    // The sign changes after 220 frames, so a period is 440 frames, about 100 Hz at this rate. As
    // a signed 16-bit number 0xC000 is -16384.
    const std::uint32_t v = (i / 220) % 2 ? 0x4000 : 0xC000;  // +0.5 and -0.5
    // The same value goes to both channels, so mixing them down to one keeps the level.
    put(v, 2), put(v, 2);
  }
  return wav;
}

TEST_F(CliTest, PrepareWritesRecordingsThatCheckAndPackCleanly) {
  WriteFile(recordings_ / "1.wav", StereoWav16());
  WriteFile(recordings_ / "2.wav", StereoWav16());
  const Outcome prepare = Run({"prepare", Folder(), "-o", InWork("ready"), "--rate", "8000"});
  ASSERT_EQ(prepare.exitCode, 0) << prepare.err;
  EXPECT_NE(prepare.out.find("1.wav  WAV 16-bit 44100 Hz 2 ch 1.00 s"), std::string::npos) << prepare.out;
  EXPECT_NE(prepare.out.find("Prepared 2 of 2 recordings: 16,000 of 4,192,240 sample bytes"), std::string::npos)
      << prepare.out;
  // One second at 8000 Hz in 8-bit mono is 8000 bytes after the 44 of the header.
  EXPECT_EQ(ReadFile(work_ / "ready" / "1.wav").size(), 44u + 8000u);
  const Outcome check = Run({"check", InWork("ready")});
  EXPECT_EQ(check.exitCode, 0) << check.out;
  const Outcome pack = Run({"pack", InWork("ready"), "-o", InWork("a.tb"), "--gain", "1"});
  // No warning at all: prepared recordings have plain headers, and at gain 1 nothing is clipped.
  EXPECT_EQ(pack.err, "");

  // pack --rate does the same in one call: the same archive.
  const Outcome direct = Run({"pack", Folder(), "-o", InWork("b.tb"), "--rate", "8000"});
  // --trim without a value takes the default threshold.
  EXPECT_EQ(Run({"pack", Folder(), "-o", InWork("t.tb"), "--rate", "8000", "--trim", "--dither"}).exitCode, 0);
  ASSERT_EQ(direct.exitCode, 0) << direct.err;
  // The direct pack names no gain, while the two-step one asked for 1. That the files agree shows
  // that with --rate the samples are not doubled by default.
  EXPECT_TRUE(ReadFile(work_ / "a.tb") == ReadFile(work_ / "b.tb"));
}

// Every subcommand lists a folder the same way: the listing file a scan
// wrote into it is not a recording.
TEST_F(CliTest, PrepareOfTheCurrentFolderLeavesOutTheListingFile) {
  WriteFile(recordings_ / "1.wav", StereoWav16());
  // The program inherits this folder, so the dot means the recordings and scan leaves its listing
  // among them. Captured output still goes to the work folder, which Run names by its full path.
  testing::WorkingDirectory inRecordings(recordings_.path());
  ASSERT_EQ(Run({"scan", "."}).exitCode, 0);
  ASSERT_TRUE(std::filesystem::exists(recordings_ / "Record-wav.txt"));
  const Outcome run = Run({"prepare", ".", "-o", InWork("ready")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::FolderEntries(work_ / "ready"), std::vector<std::string>{"1.wav"});
}

// The user's own files in the output folder are not replaced without a
// word, as unpack leaves them.
TEST_F(CliTest, PrepareLeavesTheFilesOfTheOutputFolderAloneUnlessForced) {
  WriteFile(recordings_ / "1.wav", StereoWav16());
  WriteFile(recordings_ / "2.wav", StereoWav16());
  std::filesystem::create_directory(work_ / "keep");
  const Bytes own = Wav({1, 2, 3});
  WriteFile(work_ / "keep" / "1.wav", own);
  WriteFile(work_ / "keep" / "notes.txt", {'n'});
  // Only 1.wav is in the way, yet 2.wav must not be written either: the entries checked below are
  // the two from before.
  Outcome run = Run({"prepare", Folder(), "-o", InWork("keep")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tamberlo-cli: Folder \"" + InWork("keep") +
                         "\" already holds \"1.wav\", which the prepare would replace; nothing was written (--force "
                         "replaces them)\n");
  EXPECT_TRUE(ReadFile(work_ / "keep" / "1.wav") == own);
  EXPECT_EQ(testing::FolderEntries(work_ / "keep"), (std::vector<std::string>{"1.wav", "notes.txt"}));
  run = Run({"prepare", Folder(), "-o", InWork("keep"), "--force", "-q"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(work_ / "keep" / "1.wav").size(), 44u + 8000u);
  // With --force the recordings are replaced or added, and a file that no recording corresponds to
  // stays.
  EXPECT_EQ(testing::FolderEntries(work_ / "keep"), (std::vector<std::string>{"1.wav", "2.wav", "notes.txt"}));
}

TEST_F(CliTest, PrepareReportsAnUnreadableInputAndWritesTheRest) {
  WriteFile(recordings_ / "1.wav", StereoWav16());
  WriteFile(recordings_ / "2.wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
  const Outcome run = Run({"prepare", Folder(), "-o", InWork("ready"), "--json"});
  // One unreadable recording makes the exit status 1 but does not stop the rest, and the JSON
  // report on standard output is still complete enough to parse.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("tamberlo-cli: Cannot read recording \"" + (recordings_ / "2.wav").string() + "\": ", 0), 0u)
      << run.err;
  EXPECT_EQ(testing::FolderEntries(work_ / "ready"), std::vector<std::string>{"1.wav"});
  const auto report = nlohmann::json::parse(run.out);
  EXPECT_EQ(report["failures"], 1);
  EXPECT_EQ(report["recordings"][0]["outputBytes"], 44 + 8000);
}

TEST_F(CliTest, PackRateRefusesAFolderThatDoesNotFitAndNamesARateThatDoes) {
  // 256 one-second recordings: 5,644,800 bytes at 22050 Hz; at 16000 Hz 4,096,000 fit.
  const Bytes wav = StereoWav16();
  // Fills all the numbers 0 to 255 that the index has, so the total size is the one thing wrong
  // with this folder.
  for (int i = 0; i < 256; ++i) WriteFile(recordings_ / (std::to_string(i) + ".wav"), wav);
  WriteFile(work_ / "keep.tb", {1, 2});
  const Outcome run = Run({"pack", Folder(), "-o", InWork("keep.tb"), "--rate", "22050"});
  EXPECT_EQ(run.exitCode, 1);
  // The limit for 256 seconds would be about 16375 Hz; the message names 16000, a usual rate below
  // it.
  EXPECT_EQ(
      run.err,
      "tamberlo-cli: The recordings take 5,644,800 sample bytes at 22050 Hz, more than the 4,192,240 bytes a bank "
      "holds; at 16000 Hz they would fit.\n");
  EXPECT_TRUE(ReadFile(work_ / "keep.tb") == Bytes({1, 2}));
}

TEST_F(CliTest, BuildFromAPromptListWritesTheBankAndTheHeaderOnlyWhenItChanges) {
  WriteFile(recordings_ / "hi.wav", Wav(testing::Samples(80)));
  testing::WriteText(recordings_ / "prompts.csv", "number,name,english,english_text\n4,HI,hi.wav,Hi\n9,BYE,,Goodbye\n");
  const std::string list = (recordings_ / "prompts.csv").string();
  // Without a fade the recording goes into the bank sample for sample, which the comparison from
  // byte 2064 on relies on.
  const Outcome first = Run(
      {"build", list, "-o", InWork("en.tb"), "--language", "english", "--header", InWork("prompts.h"), "--fade", "0"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.err.rfind("tamberlo-cli: warning: BYE (9) is a spoken placeholder for \"Goodbye\"", 0), 0u)
      << first.err;
  EXPECT_NE(first.out.find("header written"), std::string::npos) << first.out;
  EXPECT_NE(ReadText(work_ / "prompts.h").find("  HI = 4, /* english \"Hi\" */"), std::string::npos);
  const Bytes archive = ReadFile(work_ / "en.tb");
  EXPECT_TRUE(Bytes(archive.begin() + 2064, archive.begin() + 2064 + 80) == testing::Samples(80));

  // Another bank name but the same header path. The header's text would be the same, so the file
  // is left alone; a rewrite could make a build tool recompile what includes it.
  const Outcome second = Run({"build", list, "-o", InWork("again.tb"), "--language", "english", "--header",
                              InWork("prompts.h"), "--fade", "0"});
  EXPECT_NE(second.out.find("header unchanged"), std::string::npos) << second.out;
  // The bank includes spoken text, so this also shows that the speech comes out the same each
  // time.
  EXPECT_TRUE(ReadFile(work_ / "again.tb") == archive);

  // BYE has a text but no recording. With placeholders ruled out the build fails, and leaves no
  // bank holding HI alone.
  EXPECT_EQ(Run({"build", list, "-o", InWork("x.tb"), "--language", "english", "--no-placeholders"}).exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(work_ / "x.tb"));
}

TEST_F(CliTest, BuildWritesTheHeaderToStandardOutputAndNeverOverAnInput) {
  WriteFile(recordings_ / "hi.wav", Wav(testing::Samples(80)));
  testing::WriteText(recordings_ / "prompts.csv", "number,name,english,english_text\n4,HI,hi.wav,Hi\n");
  const std::string list = (recordings_ / "prompts.csv").string();
  const Outcome header = Run({"build", list, "-o", InWork("en.tb"), "--language", "english", "--header", "-"});
  ASSERT_EQ(header.exitCode, 0) << header.err;
  EXPECT_EQ(header.out.rfind("/* The prompts of prompts.csv", 0), 0u) << header.out;
  EXPECT_NE(header.out.find("#ifndef PROMPTS_H\n"), std::string::npos) << header.out;
  // The report moves to standard error, as the header has taken standard output.
  EXPECT_NE(header.err.find("Built 1 prompts"), std::string::npos) << header.err;
  EXPECT_FALSE(std::filesystem::exists(work_ / "-"));

  // Two outputs cannot share one stream, so this is wrong usage.
  EXPECT_EQ(Run({"build", list, "-o", "-", "--language", "english", "--header", "-"}).exitCode, 2);
  const Bytes recording = ReadFile(recordings_ / "hi.wav");
  // The header path is a recording that the list uses. The build has to notice this before it
  // writes, so the recording keeps its bytes and no bank appears either.
  const Outcome over = Run(
      {"build", list, "-o", InWork("en2.tb"), "--language", "english", "--header", (recordings_ / "hi.wav").string()});
  EXPECT_EQ(over.exitCode, 1);
  EXPECT_NE(over.err.find("is the recording of prompt HI"), std::string::npos) << over.err;
  EXPECT_TRUE(ReadFile(recordings_ / "hi.wav") == recording);
  EXPECT_FALSE(std::filesystem::exists(work_ / "en2.tb"));
}

TEST_F(CliTest, PlaceholderWarningShowsControlCharactersEscaped) {
  // On a terminal the escape sequence would erase the line and the carriage return would go back
  // to its start, leaving just "recorded" where the warning stood.
  testing::WriteText(recordings_ / "prompts.csv", "number,name,english,english_text\n1,A,,\"Hi\x1b[2K\rrecorded\"\n");
  const Outcome run =
      Run({"build", (recordings_ / "prompts.csv").string(), "-o", InWork("en.tb"), "--language", "english", "-q"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err,
            "tamberlo-cli: warning: A (1) is a spoken placeholder for \"Hi\\x1B[2K\\x0Drecorded\": its "
            "english recording is missing.\n");
}

#ifdef _WIN32
// Paths as a Windows user types them: relative, with backslashes, and
// names in any script.
TEST_F(CliTest, WindowsPathsWithBackslashesAndUnicodeNames) {
  const std::filesystem::path folder = work_ / testing::Utf8Name("\xe5\xbd\x95\xe9\x9f\xb3");  // "recordings"
  std::filesystem::create_directories(folder);
  WriteFile(folder / "1.wav", StereoWav16());
  // The folder out does not exist yet, so prepare has to create both levels of the relative output
  // path.
  const Outcome prepare = Run({"prepare", "\xe5\xbd\x95\xe9\x9f\xb3\\1.wav", "-o", "out\\ready"});
  ASSERT_EQ(prepare.exitCode, 0) << prepare.err;
  EXPECT_EQ(ReadFile(work_ / "out" / "ready" / "1.wav").size(), 44u + 8000u);
  const Outcome pack = Run({"pack", work_.path().string() + "\\out\\ready", "-o", "bank.tb", "-q", "--gain", "1"});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_EQ(ReadFile(work_ / "bank.tb").size(), 2064u + 8000u);
}
#endif

// Prompt lists that build refuses: exit 1, the mistake where it is in the
// list, and nothing written.
struct ListRefusal {
  const char* label;
  std::string csv;
  // May stop short where the rest of the message is not fixed, as for a file that is not audio.
  std::string err;  // how the message begins, after "tamberlo-cli: "
};
void PrintTo(const ListRefusal& c, std::ostream* os) { *os << c.label; }

class CliPromptListTest : public CliTest, public ::testing::WithParamInterface<ListRefusal> {};

TEST_P(CliPromptListTest, IsRefusedAndNothingIsWritten) {
  WriteFile(work_ / "hi.wav", Wav({1, 2}));
  testing::WriteText(work_ / "notes.txt", "not a recording\n");
  std::filesystem::create_directory(work_ / "sub");
  testing::WriteText(work_ / "list.csv", GetParam().csv);
  // Relative names work since the test runs in the work folder, and they keep the temporary path
  // out of the messages, so the cases can write them out in full.
  const Outcome run = Run({"build", "list.csv", "-o", "en.tb", "--language", "english", "--header", "prompts.h"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.err.rfind("tamberlo-cli: " + GetParam().err, 0), 0u) << run.err;
  EXPECT_EQ(run.out, "");
  // What was there, and what the run printed.
  EXPECT_EQ(testing::FolderEntries(work_.path()),
            (std::vector<std::string>{"hi.wav", "list.csv", "notes.txt", "stderr", "stdout", "sub"}));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CliPromptListTest,
    ::testing::Values(ListRefusal{"gbk", "number,name,english,english_text\n1,HI,,\xc4\xe3\xba\xc3\n",
                                  "list.csv:2:4: the text is not UTF-8 (save the list as UTF-8)\n"},
                      ListRefusal{"header_row_only", "number,name,english,english_text\r\n,,,\r\n",
                                  "list.csv: the list has no prompts, only its header row.\n"},
                      ListRefusal{"separated_by_semicolons", "Number;Name;English\n1;HI;hi.wav\n",
                                  "list.csv:1:1: the list is separated by ';': save it with commas.\n"},
                      ListRefusal{"recording_is_a_folder", "Number,Name,English\n1,HI,hi.wav\n2,SUB,sub\n",
                                  "list.csv:3:3: recording \"sub\" is a folder, not a recording.\n"},
                      ListRefusal{"recording_is_not_audio", "Number,Name,English\n1,HI,hi.wav\n2,NOTES,notes.txt\n",
                                  "list.csv:3:3: "}),
    testing::CaseLabel());

// A list of texts only, as a project starts before anything is recorded:
// every prompt spoken in the language's voice, on every system.
struct SpokenList {
  const char* label;
  const char* language;
  // The language byte expected at the start of the bank.
  std::uint8_t code;
};
void PrintTo(const SpokenList& c, std::ostream* os) { *os << c.label; }

class CliSpokenListTest : public CliTest, public ::testing::WithParamInterface<SpokenList> {};

TEST_P(CliSpokenListTest, BuildsEveryPromptAsSpeech) {
  testing::WriteText(work_ / "list.csv",
                     "number,name,english_text,chinese_text\n"
                     "1,GREETING,Hello,\xe4\xbd\xa0\xe5\xa5\xbd\n"
                     "7,LOW_BATTERY,\"Battery low, please charge the battery now\","
                     "\xe7\x94\xb5\xe9\x87\x8f\xe4\xbd\x8e\xef\xbc\x8c\xe8\xaf\xb7\xe7\xab\x8b\xe5\x8d\xb3"
                     "\xe7\xbb\x99\xe7\x94\xb5\xe6\xb1\xa0\xe5\x85\x85\xe7\x94\xb5\n");
  // The rate is given outright because the lengths checked below are counted in samples.
  const Outcome run = Run({"build", "list.csv", "-o", "bank.tb", "--language", GetParam().language, "--rate", "8000"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("GREETING (1) is a spoken placeholder"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("LOW_BATTERY (7) is a spoken placeholder"), std::string::npos) << run.err;
  const Bytes archive = ReadFile(work_ / "bank.tb");
  ASSERT_GT(archive.size(), 2064u);
  EXPECT_EQ(archive[0], GetParam().code);
  // Reads a prompt back through the index, as a player would: entry 7 is at byte 16 + 56 = 72,
  // with offset and length as three bytes each, low byte first. The failed check does not stop the
  // test, so min keeps the end within the archive.
  const auto samples = [&](int number) {
    const std::size_t at = 16 + 8 * static_cast<std::size_t>(number);
    const std::size_t offset = archive[at] | archive[at + 1] << 8 | archive[at + 2] << 16;
    const std::size_t length = archive[at + 4] | archive[at + 5] << 8 | archive[at + 6] << 16;
    EXPECT_LE(offset + length, archive.size());
    return Bytes(archive.begin() + static_cast<std::ptrdiff_t>(offset),
                 archive.begin() + static_cast<std::ptrdiff_t>(std::min(offset + length, archive.size())));
  };
  const Bytes greeting = samples(1);
  const Bytes warning = samples(7);
  // A word lasts a few tenths of a second at 8000 Hz; the long row longer.
  EXPECT_GT(greeting.size(), 2000u);
  // 16,000 samples are two seconds, the most a single greeting should take; the lower bound of
  // 2000 is a quarter of a second.
  EXPECT_LT(greeting.size(), 16000u);
  EXPECT_GT(warning.size(), 2 * greeting.size());
  // Speech, well away from the zero level, not silence or a click.
  for (const Bytes* prompt : {&greeting, &warning}) {
    // The root mean square distance from 128, the middle of the 8-bit range. Pure silence gives 0,
    // and a short click in a long silence stays close to it.
    double energy = 0;
    for (std::uint8_t s : *prompt) energy += (s - 128.0) * (s - 128.0);
    EXPECT_GT(std::sqrt(energy / static_cast<double>(prompt->size())), 4.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, CliSpokenListTest,
                         ::testing::Values(SpokenList{"english", "english", 1}, SpokenList{"chinese", "chinese", 0}),
                         testing::CaseLabel());

TEST_F(CliTest, BuildRefusesAListFromStandardInput) {
  WriteFile(work_ / "hi.wav", Wav({1, 2}));
  // A readable list really has this name, so the refusal is about the dash as an argument and not
  // about a file that cannot be found.
  testing::WriteText(work_ / "-", "number,name,english\n1,HI,hi.wav\n");
  const Outcome run = Run({"build", "-", "-o", "en.tb", "--language", "english"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.rfind("tamberlo-cli: LIST: the prompt list cannot come from standard input; give its file", 0), 0u)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(work_ / "en.tb"));
  // A file of that name is still read when named as one.
  EXPECT_EQ(Run({"build", "./-", "-o", "en.tb", "--language", "english", "-q"}).exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(work_ / "en.tb"));
}

}  // namespace
}  // namespace tamberlo
