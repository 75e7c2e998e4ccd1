// A gain that clips, told in words by pack and build: the recordings, how
// many samples, and what fixes it; --strict fails and writes nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "fixtures.h"

namespace tamberlo {
namespace {

using testing::TempDir;
using testing::Wav;
using testing::WriteFile;
using testing::WriteText;

// Checks the warning that pack and build give when a gain pushes samples out of the 8-bit range.
// The fixture writes recordings that clip, and each case runs twice: once plainly, where the bank
// is written with a warning, and once with --strict, where the same words come with a failure and
// no bank. A last test shows that a gain of 1 stays silent on samples that a gain of 2 clips.
bool Tells(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A half-scale 440 Hz tone, 0.5 s of 16-bit stereo at 44100 Hz.
std::vector<double> HalfScaleTone() {
  std::vector<double> levels(22050);
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = 0.5 * std::sin(2 * std::numbers::pi * 440 * i / 44100.0);
  return levels;
}

struct ClipCase {
  const char* label;
  std::vector<std::string> args;  // after the subcommand; {} for the work folder
  std::vector<std::string> told;  // in the warning
  // Starts with a slash like the paths in args, and is joined to the work folder as text.
  const char* output;             // what --strict leaves unwritten
  friend void PrintTo(const ClipCase& c, std::ostream* out) { *out << c.label; }
};

class GainClippingTest : public ::testing::TestWithParam<ClipCase> {
 protected:
  GainClippingTest() {
    for (const char* folder : {"plain", "stereo"}) std::filesystem::create_directory(work_ / folder);
    // Gain 2 clips two samples of 1.wav: 0 (to -128) and 200 (to 272).
    WriteFile(work_ / "plain" / "1.wav", Wav({0, 200, 100}));
    // Gain works around the zero level 128, so 130 becomes 132 and stays in range, as does the 100
    // in 1.wav, which becomes 72. The warning must therefore count 1 recording although the folder
    // holds two.
    WriteFile(work_ / "plain" / "2.wav", Wav({130}));
    WriteFile(work_ / "stereo" / "1.wav", testing::Wav16(HalfScaleTone(), 44100, 2));
    WriteFile(work_ / "tone.wav", testing::Wav16(HalfScaleTone(), 44100, 2));
    // The build case expects the prompt's name TONE in its warning, where the pack cases expect a
    // file name.
    WriteText(work_ / "list.csv", "number,name,english,english_text\n1,TONE,tone.wav,A tone\n");
  }
  std::vector<std::string> Args(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    // Only arguments that begin with a slash are paths here: "/plain" gets the work folder in
    // front, while "--gain" and "4" pass unchanged. The parts are joined as strings because path's
    // own / operator would drop the folder before an absolute right-hand side.
    for (const std::string& arg : args) out.push_back(arg.find('/') == 0 ? (work_.path().string() + arg) : arg);
    return out;
  }
  TempDir work_;
};

TEST_P(GainClippingTest, WarnsNamingTheRecordingsAndTheFixAndStrictWritesNothing) {
  const ClipCase& c = GetParam();
  const Outcome run = RunCli(Args(c.args), work_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const std::string& part : c.told) EXPECT_TRUE(Tells(run.err, part)) << part << "\n" << run.err;
  EXPECT_TRUE(std::filesystem::exists(work_.path().string() + c.output));
  // Removes the bank of the first run, so that the last check can only find one written by the
  // strict run.
  std::filesystem::remove(work_.path().string() + c.output);

  std::vector<std::string> strict = c.args;
  strict.push_back("--strict");
  const Outcome refused = RunCli(Args(strict), work_.path());
  EXPECT_EQ(refused.exitCode, 1) << refused.err;
  EXPECT_TRUE(Tells(refused.err, "nothing was written (--strict)")) << refused.err;
  for (const std::string& part : c.told) EXPECT_TRUE(Tells(refused.err, part)) << part << "\n" << refused.err;
  EXPECT_FALSE(std::filesystem::exists(work_.path().string() + c.output));
}

// The first two cases give no --gain, and the first one's message shows that 2 then applies. The
// others ask for 4 and expect that number back in the warning.
INSTANTIATE_TEST_SUITE_P(
    Commands, GainClippingTest,
    ::testing::Values(
        ClipCase{"PlainPack",
                 {"pack", "/plain", "-o", "/a.tb"},
                 {"The gain 2 clips 2 samples in 1 recording, which the device plays distorted: 1.wav (2). A lower "
                  "gain (--gain) fixes it"},
                 "/a.tb"},
        // Its bytes taken as 8-bit samples: the fix is to convert it.
        ClipCase{"SixteenBitStereoPackedWithoutRate",
                 {"pack", "/stereo", "-o", "/a.tb"},
                 {"clips", "1.wav (", "1.wav is no plain 8-bit mono WAV", "--rate 8000", "tamberlo-cli prepare"},
                 "/a.tb"},
        ClipCase{"PackRateAtGainFour",
                 {"pack", "/stereo", "-o", "/a.tb", "--rate", "8000", "--gain", "4"},
                 {"The gain 4 clips", "1.wav (", "(1.0 keeps the prepared level)"},
                 "/a.tb"},
        ClipCase{"BuildAtGainFour",
                 {"build", "/list.csv", "-o", "/b.tb", "--language", "english", "--gain", "4"},
                 {"The gain 4 clips", "in 1 recording", "TONE (", "A lower gain (--gain) fixes it"},
                 "/b.tb"}),
    testing::CaseLabel());

TEST(GainClipping, AGainThatClipsNothingSaysNothing) {
  TempDir work;
  std::filesystem::create_directory(work / "plain");
  // The same three samples that lose two to clipping at gain 2: at gain 1 each keeps its value, so
  // nothing leaves the range.
  WriteFile(work / "plain" / "1.wav", Wav({0, 200, 100}));
  const Outcome run =
      RunCli({"pack", (work / "plain").string(), "-o", (work / "a.tb").string(), "--gain", "1"}, work.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(Tells(run.err, "clips")) << run.err;
}

}  // namespace
}  // namespace tamberlo
