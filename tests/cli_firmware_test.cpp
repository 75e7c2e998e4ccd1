// What firmware builds ask of tamberlo-cli, through the real program: a
// depfile that a real Ninja and a real Make rebuild the bank by, exactly
// when one of its inputs changes; a refusal of a bank too large for the
// device's partition; and a pack that loads no library it does not use.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "fixtures.h"

namespace tamberlo {
namespace {

using testing::CaseLabel;
using testing::TempDir;
using testing::Wav;
using testing::WriteFile;
using testing::WriteText;

#ifndef _WIN32
// Runs tamberlo-cli as a firmware build would and judges it by exit codes, error text and the
// files it leaves. The first fixture writes a Ninja and a Make project around one build command,
// builds the bank, then touches one input after another and asks each tool whether it would
// rebuild. A parameterized fixture feeds commands that must be refused and looks for leftover
// outputs. The last tests pin the size limit at its exact edge and read the dynamic loader's log
// to see which libraries a pack opens. The build tool and loader tests are left out on Windows.
std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// A small firmware project whose build makes the bank from a prompt list
// with tamberlo-cli, its depfile read by the build tool.
class DepfileBuildTest : public ::testing::Test {
 protected:
  // Lays out the whole project before each test: four recordings of 200, 210, 220 and 230 samples,
  // one that no prompt uses, the prompt list, and both build files around the same command_. The
  // first list row comes out as 1,P1,"en/hello world.wav", with its text left empty.
  DepfileBuildTest() {
    std::filesystem::create_directory(dir_ / "en");
    for (std::size_t i = 0; i < std::size(kRecordings); ++i) {
      WriteFile(dir_ / "en" / kRecordings[i], Wav(testing::Samples(200 + 10 * i)));
    }
    WriteFile(dir_ / "en" / "unused.wav", Wav(testing::Samples(100)));
    std::string csv = "number,name,english,english_text\n";
    for (std::size_t i = 0; i < std::size(kRecordings); ++i) {
      csv += std::to_string(i + 1) + ",P" + std::to_string(i + 1) + ",\"en/" + kRecordings[i] + "\",\n";
    }
    WriteText(dir_ / "prompts.csv", csv);
    // What the build keeps for the next run stays in a folder of the test's.
    command_ = "XDG_CACHE_HOME=" + Quoted(cache_.path()) + " " + Quoted(CliPath()) +
               " build prompts.csv -o english.tb --language english --depfile english.d -q";
    // The build statement names no inputs, so what Ninja knows of prompts.csv and the recordings
    // comes from the depfile alone. With deps = gcc Ninja takes the depfile into its own log after
    // the command and deletes it, so english.d is not there to look at afterwards.
    WriteText(dir_ / "build.ninja", "rule bank\n  command = " + command_ + "\n  depfile = english.d\n  deps = gcc\n" +
                                        "build english.tb: bank\n");
    // The target has no prerequisites of its own: the first make runs because english.tb is
    // missing, and later ones depend on what english.d adds. The dash before include lets that
    // first run pass without an english.d.
    WriteText(dir_ / "Makefile", "english.tb:\n\t" + command_ + "\n-include english.d\n");
  }
  // Whether the build tool would remake the bank now.
  bool NinjaWouldBuild() { return Run("ninja -n").find("no work to do") == std::string::npos; }
  // make -q runs no recipe and answers by exit status: 0 when the target is up to date, nonzero
  // otherwise. It does not go through Run, which would count the nonzero answer as a failure.
  bool MakeWouldBuild() { return std::system(("cd " + Quoted(dir_.path()) + " && make -q english.tb").c_str()) != 0; }
  // Runs tool in the project folder, where the relative names in command_ and the depfile resolve.
  // Output and errors go to tool.txt, overwritten by each call, and a failing tool shows that text
  // in the test's message.
  std::string Run(const std::string& tool) {
    const std::string command = "cd " + Quoted(dir_.path()) + " && " + tool + " > tool.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << testing::ReadText(dir_ / "tool.txt");
    return testing::ReadText(dir_ / "tool.txt");
  }
  // A change to file, later than the bank: its time moved on.
  void Touch(const std::filesystem::path& file) {
    const auto built = std::filesystem::last_write_time(dir_ / "english.tb");
    // Both tools rebuild only for an input strictly newer than the bank, and a coarse clock can
    // still show the bank's own time just after a build. Waiting until the clock has passed it
    // keeps the touch from being a tie. The bank must exist already, or reading its time throws.
    while (std::filesystem::file_time_type::clock::now() <= built)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now());
  }

  // Each name holds a character that depfiles or makefiles treat specially: a space, a dollar
  // sign, a hash and a colon. A name escaped wrongly would show as a failed build or a missed
  // change.
  static constexpr const char* kRecordings[] = {"hello world.wav", "cost$5.wav", "take#2.wav", "a:b.wav"};
  TempDir dir_;
  TempDir cache_;  // what the builds keep between runs
  std::string command_;
};

TEST_F(DepfileBuildTest, NinjaRebuildsTheBankExactlyWhenAnInputChanges) {
  Run("ninja");
  ASSERT_TRUE(std::filesystem::exists(dir_ / "english.tb"));
  EXPECT_FALSE(NinjaWouldBuild());
  std::vector<std::filesystem::path> inputs = {dir_ / "prompts.csv"};
  for (const char* name : kRecordings) inputs.push_back(dir_ / "en" / name);
  // Each round ends with an up-to-date bank, so the next touch is the only change the tool can
  // react to, and a missing dependency is pinned to its input.
  for (const auto& input : inputs) {
    Touch(input);
    EXPECT_TRUE(NinjaWouldBuild()) << input;
    Run("ninja");
    EXPECT_FALSE(NinjaWouldBuild()) << input;
  }
  // The file lies in the same folder as the used recordings, so this also shows that build depends
  // on the files listed and not on everything beside them.
  Touch(dir_ / "en" / "unused.wav");
  EXPECT_FALSE(NinjaWouldBuild()) << "a file the list does not name";
}

// The same rounds as for Ninja, but here english.d stays on disk and Make parses it again on each
// run, so its escapes must hold under Make's own rules.
TEST_F(DepfileBuildTest, MakeRebuildsTheBankExactlyWhenAnInputChanges) {
  Run("make");
  ASSERT_TRUE(std::filesystem::exists(dir_ / "english.tb"));
  EXPECT_FALSE(MakeWouldBuild());
  std::vector<std::filesystem::path> inputs = {dir_ / "prompts.csv"};
  for (const char* name : kRecordings) inputs.push_back(dir_ / "en" / name);
  for (const auto& input : inputs) {
    Touch(input);
    EXPECT_TRUE(MakeWouldBuild()) << input;
    Run("make");
    EXPECT_FALSE(MakeWouldBuild()) << input;
  }
  Touch(dir_ / "en" / "unused.wav");
  EXPECT_FALSE(MakeWouldBuild()) << "a file the list does not name";
}

// A pack's depfile names the folder too: a recording added to it is a change.
TEST(CliDepfile, PackNamesTheFolderAndEveryRecording) {
  TempDir dir;
  std::filesystem::create_directory(dir / "my recordings");
  WriteFile(dir / "my recordings" / "1.wav", Wav(testing::Samples(100)));
  WriteFile(dir / "my recordings" / "2 two.wav", Wav(testing::Samples(50)));
  // The command below names its folder and outputs relatively, and the expected depfile repeats
  // those names as given, with no temporary path in them.
  testing::WorkingDirectory here(dir.path());
  const Outcome run = RunCli({"pack", "my recordings", "-o", "bank.tb", "--depfile", "bank.d", "-q"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Compared whole, so order, layout and escapes all count: a space in a name becomes backslash
  // and space, and every line but the last ends in a continuation.
  EXPECT_EQ(testing::ReadText(dir / "bank.d"),
            "bank.tb: \\\n  my\\ recordings \\\n  my\\ recordings/1.wav \\\n  my\\ recordings/2\\ two.wav\n");
}
#endif

// Refused, writing nothing, with what the user does about it.
struct RefusalCase {
  const char* label;
  std::vector<std::string> args;  // after the subcommand and its input
  // In the table below, 2 goes with option values refused as such, and 1 with refusals that depend
  // on the recordings or the files named.
  int exitCode;
  std::string message;  // part of what standard error says
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class CliFirmwareRefusalTest : public ::testing::TestWithParam<RefusalCase> {
 protected:
  CliFirmwareRefusalTest() {
    // Two seconds at 16000 Hz: 32000 sample bytes prepared at that rate, 16000 at 8000 Hz.
    std::vector<double> tone(32000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.25 * std::sin(2 * 3.14159265358979 * 440 * i / 16000.0);
    std::filesystem::create_directory(dir_ / "recordings");
    WriteFile(dir_ / "recordings" / "1.wav", testing::Wav16(tone, 16000));
    WriteFile(dir_ / "recordings" / "2.wav", testing::Wav16(tone, 16000));
    WriteText(dir_ / "prompts.csv",
              "number,name,english,english_text\n1,ONE,recordings/1.wav,\n2,TWO,recordings/2.wav,\n");
  }
  TempDir dir_;
};

TEST_P(CliFirmwareRefusalTest, WritesNothing) {
  std::vector<std::string> args = GetParam().args;
  for (auto& arg : args) {
    // The table is built before any fixture has a folder, so its paths carry a marker that is
    // swapped here for this test's own. The 6 is the length of "<dir>/".
    if (arg.starts_with("<dir>/")) arg = (dir_ / arg.substr(6)).string();
  }
  const Outcome run = RunCli(args, dir_.path());
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  for (const char* output : {"bank.tb", "prompts.h", "bank.d", "bank.c"}) {
    EXPECT_FALSE(std::filesystem::exists(dir_ / output)) << output;
  }
}

// Names all four outputs that the test looks for, so a refusal that had already written any one of
// them is caught.
const std::vector<std::string> kBuild16k = {"build",      "<dir>/prompts.csv",
                                            "-o",         "<dir>/bank.tb",
                                            "--language", "english",
                                            "--rate",     "16000",
                                            "--fade",     "0",
                                            "--header",   "<dir>/prompts.h",
                                            "--depfile",  "<dir>/bank.d",
                                            "--c-array",  "<dir>/bank.c"};
// Takes args by value, so the shared kBuild16k stays as it is. Additions go at the end: the case
// with --c-array - therefore holds that option twice, and the message expected is about the later
// one.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The limits follow from the size in the first message: 66064 less two recordings of 32000 leaves
// 2064 bytes that are not samples. So 42064 leaves 40000 for samples, 2100 leaves just 36, too few
// at any rate, and 2063 is one byte short of an archive with no samples at all.
INSTANTIATE_TEST_SUITE_P(
    Refusals, CliFirmwareRefusalTest,
    ::testing::Values(
        // 32000 bytes each at 16000 Hz; at 8000 Hz 32000 in all, within 40000.
        RefusalCase{"build_past_the_partition", With(kBuild16k, {"--max-bytes", "42064"}), 1,
                    "The archive would be 66064 bytes, more than the 42064 of --max-bytes; at 8000 Hz its samples "
                    "would fit; nothing was written"},
        RefusalCase{"build_at_no_rate", With(kBuild16k, {"--max-bytes", "2100"}), 1,
                    "more than the 2100 of --max-bytes; at no rate would its samples fit"},
        RefusalCase{"pack_past_the_partition",
                    {"pack", "<dir>/recordings", "-o", "<dir>/bank.tb", "--rate", "16000", "--fade", "0", "--max-bytes",
                     "42064", "--c-array", "<dir>/bank.c"},
                    1,
                    "at 8000 Hz its samples would fit; nothing was written"},
        RefusalCase{
            "plain_pack_past_the_partition",
            {"pack", "<dir>/recordings", "-o", "<dir>/bank.tb", "--max-bytes", "3000", "--depfile", "<dir>/bank.d"},
            1,
            "prepared at a lower rate (--rate) the recordings would take less"},
        RefusalCase{"partition_below_the_index", With(kBuild16k, {"--max-bytes", "2063"}), 2, "--max-bytes"},
        RefusalCase{"depfile_of_standard_output",
                    {"build", "<dir>/prompts.csv", "-o", "-", "--language", "english", "--depfile", "<dir>/bank.d"},
                    2,
                    "give -o FILE"},
        RefusalCase{"c_array_to_standard_output", With(kBuild16k, {"--c-array", "-"}), 2, "./- for a file named -"},
        RefusalCase{"pack_c_array_over_a_recording",
                    {"pack", "<dir>/recordings", "-o", "<dir>/bank.tb", "--c-array", "<dir>/recordings/2.wav"},
                    1,
                    "The C array \""},
        RefusalCase{"pack_archive_over_a_recording",
                    {"pack", "<dir>/recordings", "-o", "<dir>/recordings/1.wav"},
                    1,
                    "is a recording it packs"}),
    CaseLabel());

// The limit is inclusive: 2064 bytes besides the samples plus 100 samples make 2164, equal to
// --max-bytes. The C array must state the same size as the archive file.
TEST(CliFirmware, BankOfExactlyThePartitionIsWritten) {
  TempDir dir;
  std::filesystem::create_directory(dir / "recordings");
  WriteFile(dir / "recordings" / "1.wav", Wav(testing::Samples(100)));
  const Outcome run = RunCli({"pack", (dir / "recordings").string(), "-o", (dir / "bank.tb").string(), "--max-bytes",
                              "2164", "--c-array", (dir / "bank.c").string(), "-q"},
                             dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(std::filesystem::file_size(dir / "bank.tb"), 2164u);
  EXPECT_NE(testing::ReadText(dir / "bank.c").find("const unsigned long bank_size = 2164UL;"), std::string::npos);
}

#ifndef _WIN32
// The libraries tamberlo-cli opened while running args, as the dynamic
// loader reports them (LD_DEBUG=files, into a file of the test's own).
std::string LibrariesOpenedBy(const std::vector<std::string>& args, const TempDir& dir) {
  const std::filesystem::path log = dir / "loader";
  // Set in the test's own process for the program it starts to inherit, and unset right after the
  // run so that later programs are not traced too.
  setenv("LD_DEBUG", "files", 1);
  setenv("LD_DEBUG_OUTPUT", log.c_str(), 1);
  const Outcome run = RunCli(args, dir.path());
  unsetenv("LD_DEBUG");
  unsetenv("LD_DEBUG_OUTPUT");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string opened;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // The loader adds a dot and the process id to the name it is given, so there may be several
    // logs. Logs of earlier calls with the same dir are still there and are read again.
    if (entry.path().filename().string().starts_with("loader.")) opened += testing::ReadText(entry.path());
  }
  return opened;
}

TEST(CliLoading, PackOpensNoSoundFileSpeechOrSoundOutputLibrary) {
  TempDir dir;
  std::filesystem::create_directory(dir / "recordings");
  WriteFile(dir / "recordings" / "1.wav", Wav(testing::Samples(100)));
  const std::string packed =
      LibrariesOpenedBy({"pack", (dir / "recordings").string(), "-o", (dir / "bank.tb").string(), "-q"}, dir);
  // Without this check an empty log would pass every search below, since a library that is never
  // reported is never found. The pack has to run before prepare, whose call returns the logs of
  // both.
  ASSERT_NE(packed.find("libc.so"), std::string::npos) << "the loader reported nothing:\n" << packed;
  for (const char* library : {"libsndfile", "libsoxr", "libebur128", "libespeak-ng", "libflite", "libpulse"}) {
    EXPECT_EQ(packed.find(library), std::string::npos) << library << " was opened by a plain pack";
  }
  // The same check sees a library that is opened when needed.
  const std::string prepared =
      LibrariesOpenedBy({"prepare", (dir / "recordings" / "1.wav").string(), "-o", (dir / "out").string(), "-q"}, dir);
  EXPECT_NE(prepared.find("libsndfile"), std::string::npos);
}
#endif

}  // namespace
}  // namespace tamberlo
