// Flite's English voices through the real program: listed among English's
// voices, chosen with --voice, speaking at their own rate, at the speed
// and pitch asked for, and refused by a name Flite has not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "fixtures.h"

namespace tamberlo {
namespace {

using testing::Bytes;
using testing::TempDir;

constexpr int kArchiveRate = 16000;  // what the archives below are built at
constexpr const char* kText = "Battery low, please charge the device";

// Entry 1's samples of an archive: its index entry at byte 16 + 8 gives
// offset and length, each 3 bytes little-endian and a byte after.
Bytes EntryOne(const Bytes& archive) {
  const auto word = [&](std::size_t at) {
    return std::uint32_t{archive.at(at)} | std::uint32_t{archive.at(at + 1)} << 8 |
           std::uint32_t{archive.at(at + 2)} << 16;
  };
  const std::uint32_t offset = word(24), length = word(28);
  if (std::size_t{offset} + length > archive.size()) return {};
  return Bytes(archive.begin() + offset, archive.begin() + offset + length);
}

double Seconds(const Bytes& samples) { return static_cast<double>(samples.size()) / kArchiveRate; }

// The root mean square of 8-bit samples around the zero level 128.
double Rms(const Bytes& samples) {
  double sum = 0;
  for (const std::uint8_t s : samples) sum += (s - 128.0) * (s - 128.0);
  return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// The voice's pitch: the median over its loud frames of the lag between
// 60 and 400 Hz at which a frame is most like itself.
double PitchHz(const Bytes& samples) {
  constexpr std::size_t kFrame = 512, kShortest = kArchiveRate / 400, kLongest = kArchiveRate / 60;
  std::vector<double> pitches;
  for (std::size_t at = 0; at + kFrame + kLongest < samples.size(); at += kFrame) {
    const auto level = [&](std::size_t i) { return samples[i] - 128.0; };
    double energy = 0;
    for (std::size_t i = 0; i < kFrame; ++i) energy += level(at + i) * level(at + i);
    if (energy < kFrame * 20.0 * 20.0) continue;
    std::size_t best = kShortest;
    double bestLikeness = -1;
    for (std::size_t lag = kShortest; lag <= kLongest; ++lag) {
      double likeness = 0;
      for (std::size_t i = 0; i < kFrame; ++i) likeness += level(at + i) * level(at + i + lag);
      if (likeness > bestLikeness) bestLikeness = likeness, best = lag;
    }
    pitches.push_back(double(kArchiveRate) / static_cast<double>(best));
  }
  std::nth_element(pitches.begin(), pitches.begin() + static_cast<std::ptrdiff_t>(pitches.size() / 2), pitches.end());
  return pitches.empty() ? 0 : pitches[pitches.size() / 2];
}

class FliteVoices : public ::testing::Test {
 protected:
  FliteVoices() {
    testing::WriteText(dir_ / "list.csv", std::string("number,name,english_text,chinese_text\n1,LOW_BATTERY,\"") +
                                              kText + "\",\xe7\x94\xb5\xe9\x87\x8f\xe4\xbd\x8e\n");
  }

  Outcome Build(const std::vector<std::string>& more, const std::string& archive = "bank.tb") {
    std::vector<std::string> args = {"build",      (dir_ / "list.csv").string(),
                                     "-o",         (dir_ / archive).string(),
                                     "--language", "english",
                                     "--rate",     std::to_string(kArchiveRate),
                                     "--fade",     "0",
                                     "-q"};
    args.insert(args.end(), more.begin(), more.end());
    return RunCli(args, dir_.path());
  }
  // Entry 1 as spoken by voice ("" for the language's own).
  Bytes Spoken(const std::string& voice) {
    const Outcome run = Build(voice.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--voice", voice});
    EXPECT_EQ(run.exitCode, 0) << voice << ": " << run.err;
    return EntryOne(testing::ReadFile(dir_ / "bank.tb"));
  }

  TempDir dir_;
};

TEST_F(FliteVoices, ListedForEnglishOnlyAfterEspeaksOwn) {
  const Outcome run = RunCli({"build", "--list-voices"}, dir_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("\nenglish  flite/slt        Flite: US English, female (CMU slt)\n"), std::string::npos)
      << run.out;
  for (const char* name : {"flite/rms", "flite/awb", "flite/kal16", "flite/kal"}) {
    EXPECT_NE(run.out.find(std::string("\nenglish  ") + name + " "), std::string::npos) << name << "\n" << run.out;
  }
  EXPECT_EQ(run.out.find("chinese  flite/"), std::string::npos) << run.out;
  // eSpeak NG's voices come first, and the default stays its own.
  EXPECT_LT(run.out.find("english  en-US "), run.out.find("english  flite/slt ")) << run.out;
  EXPECT_NE(run.out.find("\nenglish  en               English (Great Britain), the default\n"), std::string::npos);
}

// The chosen voice speaks: sound, not silence, for about as long as four
// words take (1 to 4 s), and not eSpeak NG's: slt is a woman's voice, well
// above eSpeak NG's English man's.
TEST_F(FliteVoices, ChosenVoiceSpeaksThePlaceholder) {
  const Bytes espeak = Spoken("");
  const Bytes slt = Spoken("english=flite/slt");
  EXPECT_GT(Rms(slt), 5.0);
  EXPECT_GT(Seconds(slt), 1.0);
  EXPECT_LT(Seconds(slt), 4.0);
  EXPECT_GT(PitchHz(slt), 1.3 * PitchHz(espeak)) << PitchHz(slt) << " Hz against " << PitchHz(espeak) << " Hz";

  const Outcome report = Build({"--voice", "english=FLITE/SLT", "--json"}, "report.tb");
  ASSERT_EQ(report.exitCode, 0) << report.err;
  const nlohmann::json prompt = nlohmann::json::parse(report.out)["prompts"][0];
  EXPECT_EQ(prompt["voice"], nlohmann::json({{"name", "flite/slt"}, {"speed", 175}, {"pitch", 50}}));
  // The same options give the same bank.
  EXPECT_EQ(EntryOne(testing::ReadFile(dir_ / "report.tb")), slt);
}

// Each voice speaks at its own rate, which the preparation resamples from:
// kal speaks at 8000 Hz and kal16 at 16000 Hz with the same diphones and
// timing, so both say the text in the same seconds.
TEST_F(FliteVoices, EachVoiceIsResampledFromItsOwnRate) {
  const Bytes kal = Spoken("english=flite/kal");
  const Bytes kal16 = Spoken("english=flite/kal16");
  EXPECT_NEAR(Seconds(kal) / Seconds(kal16), 1.0, 0.05) << Seconds(kal) << " s against " << Seconds(kal16) << " s";
}

// Speed scales every duration by 175 words a minute over the speed, so
// the placeholder's length by the same, within what pauses and rounding
// to frames take.
struct SpeedCase {
  const char* label;
  int speed;
};
void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.label; }

class FliteSpeed : public FliteVoices, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(FliteSpeed, ChangesTheLengthAsDerived) {
  const double normal = Seconds(Spoken("english=flite/slt"));
  const double changed = Seconds(Spoken("english=flite/slt," + std::to_string(GetParam().speed)));
  const double expected = 175.0 / GetParam().speed;
  EXPECT_NEAR(changed / normal, expected, 0.08 * expected) << changed << " s against " << normal << " s";
}

INSTANTIATE_TEST_SUITE_P(Speeds, FliteSpeed,
                         ::testing::Values(SpeedCase{"slowest", 80}, SpeedCase{"slower", 120},
                                           SpeedCase{"twice_as_fast", 350}, SpeedCase{"fastest", 450}),
                         testing::CaseLabel());

// Pitch moves the voice's mean pitch by a tenth of an octave each 10
// points: 0 and 100 are an octave apart, and the length stays.
TEST_F(FliteVoices, PitchMovesTheVoiceByTheOctavesDerived) {
  const Bytes low = Spoken("english=flite/slt,,0");
  const Bytes high = Spoken("english=flite/slt,,100");
  EXPECT_NEAR(PitchHz(high) / PitchHz(low), 2.0, 0.25) << PitchHz(high) << " Hz against " << PitchHz(low) << " Hz";
  EXPECT_NEAR(Seconds(high), Seconds(low), 0.02);
}

// A name Flite has not, a Flite voice for a language it does not speak
// (which status resolves as build would), or a pitch for the voice that
// keeps its own, is refused naming the voice, and nothing is written.
struct RefusedCase {
  const char* label;
  const char* command;
  std::string voice;
  std::string message;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.label; }

class FliteRefused : public FliteVoices, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(FliteRefused, NamesTheVoice) {
  const RefusedCase& c = GetParam();
  const Outcome run = std::string(c.command) == "build"
                          ? Build({"--voice", c.voice})
                          : RunCli({c.command, (dir_ / "list.csv").string(), "--voice", c.voice}, dir_.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("tamberlo-cli: " + c.message), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "bank.tb"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, FliteRefused,
    ::testing::Values(
        RefusedCase{"unknown_flite_voice", "build", "english=flite/nope",
                    "The speech engine has no voice \"flite/nope\" for English (--list-voices shows the voices there "
                    "are)\n"},
        RefusedCase{"flite_without_a_voice", "build", "english=flite/",
                    "The speech engine has no voice \"flite/\" for English (--list-voices"},
        RefusedCase{"voice_file_name_alone", "build", "english=cmu_us_slt",
                    "The speech engine has no voice \"cmu_us_slt\" for English (--list-voices"},
        RefusedCase{"flite_for_chinese", "status", "chinese=flite/slt",
                    "The speech engine has no voice \"flite/slt\" for Chinese (--list-voices"},
        RefusedCase{"pitch_of_the_voice_that_keeps_its_own", "build", "english=flite/rms,,60",
                    "The voice flite/rms keeps its own pitch: leave the pitch of --voice at 50, for the placeholder "
                    "for prompt LOW_BATTERY"}),
    testing::CaseLabel());

}  // namespace
}  // namespace tamberlo
