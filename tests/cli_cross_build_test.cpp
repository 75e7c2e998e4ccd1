// The Windows tamberlo-cli.exe (under Wine) against this build's own on the
// same fixtures: the same archive, up to what two builds of a resampler may
// differ by in the last bit. Runs when TAMBERLO_WINDOWS_CLI names the
// Windows program, as the Windows build's tests do.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "fixtures.h"

namespace tamberlo {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;

// At most one step apart, in at most one sample in a thousand.
constexpr int kMostStepsApart = 1;
constexpr double kMostSamplesApart = 0.001;

// A Linux path as Wine's programs see it.
std::string WindowsPath(const std::filesystem::path& path) {
  std::string text = "Z:" + std::filesystem::absolute(path).string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

int RunWindows(const std::vector<std::string>& args, const std::filesystem::path& work) {
  std::string command = std::string("wine \"") + std::getenv("TAMBERLO_WINDOWS_CLI") + "\"";
  for (const auto& arg : args) command += " \"" + arg + "\"";
  // Wine sets %LOCALAPPDATA% itself, to a folder outside the test's: what
  // speaks and prepares keeps nothing there.
  if (args.front() == "build" || args.front() == "status") command += " --no-cache";
  command += " > \"" + (work / "windows.out").string() + "\" 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Speech-like fixtures of the kinds users send: 16-bit stereo at 44.1 kHz,
// a mono 48 kHz FLAC.
void WriteFixtures(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  for (int i = 1; i <= 4; ++i) {
    std::vector<double> levels(44100);
    for (std::size_t n = 0; n < levels.size(); ++n) {
      const double t = static_cast<double>(n) / 44100;
      // A tone gliding up, with an envelope, a different one each file.
      levels[n] = 0.1 * i * std::sin(2 * std::numbers::pi * (200 * i + 300 * t) * t) * std::sin(std::numbers::pi * t);
    }
    testing::WriteFile(folder / (std::to_string(i) + ".wav"), testing::Wav16(levels, 44100, 2));
  }
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open((folder / "5.flac").c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<double> tone(48000);
  for (std::size_t n = 0; n < tone.size(); ++n) tone[n] = 0.4 * std::sin(2 * std::numbers::pi * 440 * n / 48000.0);
  sf_writef_double(file, tone.data(), static_cast<sf_count_t>(tone.size()));
  sf_close(file);
}

struct Comparison {
  std::size_t samples = 0;
  std::size_t apart = 0;
  int mostApart = 0;
};

// Header and index byte for byte; samples within the resampler's last bit.
Comparison CompareArchives(const Bytes& linux, const Bytes& windows) {
  Comparison result;
  EXPECT_EQ(linux.size(), windows.size());
  if (linux.size() != windows.size() || linux.size() < 2064) return result;
  EXPECT_TRUE(std::equal(linux.begin(), linux.begin() + 2064, windows.begin())) << "header or index differ";
  for (std::size_t i = 2064; i < linux.size(); ++i) {
    ++result.samples;
    const int apart = std::abs(linux[i] - windows[i]);
    if (apart == 0) continue;
    ++result.apart;
    result.mostApart = std::max(result.mostApart, apart);
  }
  return result;
}

void ExpectClose(const Comparison& c, const std::string& what) {
  const double share = c.samples == 0 ? 0 : static_cast<double>(c.apart) / static_cast<double>(c.samples);
  std::cout << what << ": " << c.apart << " of " << c.samples << " samples apart (" << 100 * share << " %), at most "
            << c.mostApart << " step" << std::endl;
  ::testing::Test::RecordProperty(what + "_samples_apart", static_cast<int>(c.apart));
  EXPECT_LE(c.mostApart, kMostStepsApart) << what;
  EXPECT_LE(share, kMostSamplesApart) << what;
}

class CrossBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("TAMBERLO_WINDOWS_CLI") == nullptr) GTEST_SKIP() << "TAMBERLO_WINDOWS_CLI names no Windows program";
    WriteFixtures(dir_ / "studio");
  }
  TempDir dir_;
  testing::WorkingDirectory cwd_{dir_.path()};
};

TEST_F(CrossBuild, PackRateMakesTheArchiveTheLinuxBuildMakes) {
  const std::vector<std::string> options = {"--rate", "8000", "--trim", "--loudness", "-18", "--dither"};
  std::vector<std::string> linux = {"pack", (dir_ / "studio").string(), "-o", (dir_ / "linux.tb").string()};
  std::vector<std::string> windows = {"pack", WindowsPath(dir_ / "studio"), "-o", WindowsPath(dir_ / "windows.tb")};
  linux.insert(linux.end(), options.begin(), options.end());
  windows.insert(windows.end(), options.begin(), options.end());
  const Outcome run = RunCli(linux, dir_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(RunWindows(windows, dir_.path()), 0) << testing::ReadText(dir_ / "windows.out");
  ExpectClose(CompareArchives(ReadFile(dir_ / "linux.tb"), ReadFile(dir_ / "windows.tb")), "pack --rate 8000");
}

TEST_F(CrossBuild, BuildAndPrepareGiveWhatTheLinuxBuildGives) {
  testing::WriteText(dir_ / "studio" / "list.csv",
                     "number,name,chinese,chinese_text\n1,ONE,1.wav,\n2,TWO,2.wav,\n9,NINE,5.flac,\n");
  const std::vector<std::string> options = {"--rate", "11025", "--loudness", "-20", "--peak", "-3", "--dither"};
  std::vector<std::string> linux = {
      "build", (dir_ / "studio" / "list.csv").string(), "-o", (dir_ / "linux.tb").string(), "--language", "chinese"};
  std::vector<std::string> windows = {"build",      WindowsPath(dir_ / "studio" / "list.csv"),
                                      "-o",         WindowsPath(dir_ / "windows.tb"),
                                      "--language", "chinese"};
  linux.insert(linux.end(), options.begin(), options.end());
  windows.insert(windows.end(), options.begin(), options.end());
  const Outcome run = RunCli(linux, dir_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(RunWindows(windows, dir_.path()), 0) << testing::ReadText(dir_ / "windows.out");
  ExpectClose(CompareArchives(ReadFile(dir_ / "linux.tb"), ReadFile(dir_ / "windows.tb")), "build at 11025 Hz");

  std::filesystem::remove(dir_ / "studio" / "list.csv");
  ASSERT_EQ(RunCli({"prepare", (dir_ / "studio").string(), "-o", (dir_ / "linux"), "--trim=-30"}, dir_.path()).exitCode,
            0);
  ASSERT_EQ(RunWindows({"prepare", WindowsPath(dir_ / "studio"), "-o", WindowsPath(dir_ / "windows"), "--trim=-30"},
                       dir_.path()),
            0)
      << testing::ReadText(dir_ / "windows.out");
  EXPECT_EQ(testing::FolderEntries(dir_ / "linux"), testing::FolderEntries(dir_ / "windows"));
  for (const auto& name : testing::FolderEntries(dir_ / "linux")) {
    EXPECT_EQ(ReadFile(dir_ / "linux" / name), ReadFile(dir_ / "windows" / name)) << name;
  }
}

// Spoken placeholders, every row text only: the engines speak the same
// samples under both C libraries, at their own rates (the samples only
// made 8-bit) and through the whole preparation.
struct SpokenCase {
  const char* label;
  const char* language;
  std::vector<std::string> options;
};
void PrintTo(const SpokenCase& c, std::ostream* os) { *os << c.label; }

class CrossBuildSpoken : public CrossBuild, public ::testing::WithParamInterface<SpokenCase> {};

TEST_P(CrossBuildSpoken, PlaceholdersAreWhatTheLinuxBuildSpeaks) {
  const SpokenCase& c = GetParam();
  // Numbers, punctuation, a Latin word among Chinese and a long row, in
  // both languages' columns.
  testing::WriteText(
      dir_ / "list.csv",
      "number,name,english_text,chinese_text\n"
      "1,GREETING,Hello,\xe4\xbd\xa0\xe5\xa5\xbd\n"
      "2,LOW_BATTERY,\"Battery low, please charge\","
      "\xe7\x94\xb5\xe9\x87\x8f\xe4\xbd\x8e\xef\xbc\x8c\xe8\xaf\xb7\xe5\x85\x85\xe7\x94\xb5\n"
      "3,VOLUME,Volume 12 of 100 at 3.5 dB!,\xe9\x9f\xb3\xe9\x87\x8f 12 USB\n"
      "40,LONG,\"The quick brown fox jumps over the lazy dog, twice; then it rests.\","
      "\xe8\xaf\xb7\xe5\x9c\xa8\xe6\x8f\x90\xe7\xa4\xba\xe9\x9f\xb3\xe5\x90\x8e\xe8\xaf\xb4\xe8\xaf\x9d\n");
  std::vector<std::string> linux = {
      "build", (dir_ / "list.csv").string(), "-o", (dir_ / "linux.tb").string(), "--language", c.language, "-q"};
  std::vector<std::string> windows = {
      "build", WindowsPath(dir_ / "list.csv"), "-o", WindowsPath(dir_ / "windows.tb"), "--language", c.language, "-q"};
  linux.insert(linux.end(), c.options.begin(), c.options.end());
  windows.insert(windows.end(), c.options.begin(), c.options.end());
  const Outcome run = RunCli(linux, dir_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(RunWindows(windows, dir_.path()), 0) << testing::ReadText(dir_ / "windows.out");
  const Bytes ours = ReadFile(dir_ / "linux.tb");
  // Four entries of speech, not a few samples of silence.
  ASSERT_GT(ours.size(), 2064u + 4 * 2000u);
  ExpectClose(CompareArchives(ours, ReadFile(dir_ / "windows.tb")), c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Placeholders, CrossBuildSpoken,
    ::testing::Values(
        SpokenCase{"english_at_the_engines_rate", "english", {"--rate", "22050", "--fade", "0"}},
        SpokenCase{"chinese_at_the_engines_rate", "chinese", {"--rate", "22050", "--fade", "0"}},
        SpokenCase{"english_prepared", "english", {"--rate", "8000", "--trim", "--loudness", "-18"}},
        SpokenCase{"chinese_prepared", "chinese", {"--rate", "11025", "--loudness", "-20", "--dither"}},
        // A voice chosen, slower or faster and higher or lower than the defaults.
        SpokenCase{"english_in_a_chosen_voice",
                   "english",
                   {"--rate", "22050", "--fade", "0", "--voice", "english=en-GB-scotland,130,80"}},
        SpokenCase{
            "chinese_in_a_chosen_voice", "chinese", {"--rate", "22050", "--fade", "0", "--voice", "chinese=,260,20"}},
        // The top speed, where the engine runs sonic's code.
        SpokenCase{"english_at_the_top_speed",
                   "english",
                   {"--rate", "22050", "--fade", "0", "--voice", "english=en-US,450,50"}},
        SpokenCase{
            "chinese_at_the_top_speed", "chinese", {"--rate", "22050", "--fade", "0", "--voice", "chinese=,450,50"}},
        // Flite's voices, linked into tamberlo-speak.exe, at their own rates.
        SpokenCase{"english_in_flite_slt_at_its_rate",
                   "english",
                   {"--rate", "16000", "--fade", "0", "--voice", "english=flite/slt"}},
        SpokenCase{"english_in_flite_awb_slower_and_higher",
                   "english",
                   {"--rate", "16000", "--fade", "0", "--voice", "english=flite/awb,130,80"}},
        SpokenCase{"english_in_flite_rms_faster",
                   "english",
                   {"--rate", "16000", "--fade", "0", "--voice", "english=flite/rms,300"}},
        SpokenCase{"english_in_flite_kal_prepared",
                   "english",
                   {"--rate", "8000", "--trim", "--loudness", "-18", "--voice", "english=flite/kal,,30"}}),
    [](const ::testing::TestParamInfo<SpokenCase>& info) { return std::string(info.param.label); });

// The voices come from the data beside the Windows program, listed by a
// process of their own there too.
TEST_F(CrossBuild, ListVoicesListsWhatTheLinuxBuildLists) {
  const Outcome run = RunCli({"build", "--list-voices"}, dir_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(RunWindows({"build", "--list-voices"}, dir_.path()), 0) << testing::ReadText(dir_ / "windows.out");
  ASSERT_NE(run.out.find("english  en-US "), std::string::npos) << run.out;
  // Wine may say something of its own before the program's output.
  const std::string windows = testing::ReadText(dir_ / "windows.out");
  ASSERT_GE(windows.size(), run.out.size()) << windows;
  EXPECT_EQ(windows.substr(windows.size() - run.out.size()), run.out);
}

TEST_F(CrossBuild, PlainPackIsTheSameByteForByte) {
  // The archive from the Linux build's prepared recordings, packed as they are.
  ASSERT_EQ(RunCli({"prepare", (dir_ / "studio").string(), "-o", (dir_ / "ready").string()}, dir_.path()).exitCode, 0);
  ASSERT_EQ(
      RunCli({"pack", (dir_ / "ready").string(), "-o", (dir_ / "linux.tb").string(), "--gain", "1.5"}, dir_.path())
          .exitCode,
      0);
  ASSERT_EQ(RunWindows({"pack", WindowsPath(dir_ / "ready"), "-o", WindowsPath(dir_ / "windows.tb"), "--gain", "1.5"},
                       dir_.path()),
            0)
      << testing::ReadText(dir_ / "windows.out");
  EXPECT_EQ(ReadFile(dir_ / "linux.tb"), ReadFile(dir_ / "windows.tb"));
}

// One scripted studio session on the same list, run by this build's
// studio_session (beside this program) and by the Windows one under Wine:
// the same takes, list bytes, table and header, and banks and what played
// within the resampler's last bit.
TEST_F(CrossBuild, StudioSessionLeavesWhatTheLinuxBuildLeaves) {
  const char* windowsSession = std::getenv("TAMBERLO_WINDOWS_STUDIO_SESSION");
  if (windowsSession == nullptr) GTEST_SKIP() << "TAMBERLO_WINDOWS_STUDIO_SESSION names no Windows program";
  const std::filesystem::path linuxSession =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "studio_session";
  // A byte order mark, line ends of a spreadsheet, a quoted cell, the
  // recording column of one language and not of the other.
  const std::string list =
      "\xef\xbb\xbfnumber,name,english_text,chinese_text,english\r\n"
      "1,HELLO,Hello,\xe4\xbd\xa0\xe5\xa5\xbd,\r\n"
      "2,GOODBYE,\"Goodbye, friend\",\xe5\x86\x8d\xe8\xa7\x81,\r\n"
      "3,THANKS,Thank you,\xe8\xb0\xa2\xe8\xb0\xa2,\r\n";
  for (const char* side : {"linux", "windows"}) {
    std::filesystem::create_directories(dir_ / side);
    testing::WriteText(dir_ / side / "prompts.csv", list);
  }
  const std::string linux = "'" + linuxSession.string() + "' '" + (dir_ / "linux/prompts.csv").string() + "' > '" +
                            (dir_ / "linux.out").string() + "' 2>&1";
  ASSERT_EQ(std::system(linux.c_str()), 0) << testing::ReadText(dir_ / "linux.out");
  const std::string windows = std::string("wine \"") + windowsSession + "\" \"" +
                              WindowsPath(dir_ / "windows/prompts.csv") + "\" > \"" + (dir_ / "windows.out").string() +
                              "\" 2>&1";
  ASSERT_EQ(std::system(windows.c_str()), 0) << testing::ReadText(dir_ / "windows.out");

  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_ / "linux")) {
    if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(dir_ / "linux").generic_string());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> theirs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_ / "windows")) {
    if (entry.is_regular_file()) theirs.push_back(entry.path().lexically_relative(dir_ / "windows").generic_string());
  }
  std::sort(theirs.begin(), theirs.end());
  ASSERT_EQ(files, theirs) << testing::ReadText(dir_ / "windows.out");
  // Every take, the list, the header and the table, recorded and set in
  // both languages, discarded and all.
  for (const char* expected :
       {"prompts.csv", "prompts.h", "prompts.english.tb", "prompts.chinese.tb", "takes/english/HELLO-1.wav",
        "takes/english/HELLO-2.wav", "takes/english/GOODBYE-1.wav", "takes/english/THANKS-1.wav",
        "takes/english/discarded/THANKS-2.wav", "takes/chinese/HELLO-1.wav", "played-device.u8", "played-take.s16",
        "rows-english.txt", "rows-chinese.txt"}) {
    EXPECT_NE(std::find(files.begin(), files.end(), expected), files.end()) << expected;
  }
  for (const std::string& file : files) {
    const Bytes ours = ReadFile(dir_ / "linux" / file);
    const Bytes other = ReadFile(dir_ / "windows" / file);
    if (file.ends_with(".tb")) {
      ExpectClose(CompareArchives(ours, other), "the studio's " + file);
    } else if (file == "played-device.u8") {
      EXPECT_EQ(ours.size(), other.size());
      // Compared as an archive's sample data is.
      const auto asData = [](const Bytes& samples) {
        Bytes data(2064, 0xFF);
        data.insert(data.end(), samples.begin(), samples.end());
        return data;
      };
      ExpectClose(CompareArchives(asData(ours), asData(other)), "the studio's Enter");
    } else {
      EXPECT_EQ(ours, other) << file;
    }
  }
  EXPECT_NE(testing::ReadText(dir_ / "linux/rows-english.txt")
                .find("3|THANKS|Thank you|recorded|0.50 s|clipped, "
                      "started too late|take 1 of 1"),
            std::string::npos)
      << testing::ReadText(dir_ / "linux/rows-english.txt");
}

}  // namespace
}  // namespace tamberlo
