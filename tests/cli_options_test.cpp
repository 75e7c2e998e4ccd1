// Every preparation option through the real tamberlo-cli, on each
// subcommand that has it: the effect is measured on what the program wrote
// (length, level, loudness, first samples), against values derived here.

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli_runner.h"
#include "fixtures.h"

namespace tamberlo {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr double kFixtureRate = 44100;
constexpr int kRate = 8000;  // the rate every row asks for unless it names its own

// 0.5 s of silence, 0.25 s of a quiet 300 Hz tone (-30 dBFS), 1 s of a
// 1 kHz tone at half scale, 0.25 s of silence: 2 s in all.
Bytes PaddedTone() {
  std::vector<double> levels;
  for (int i = 0; i < 2 * kFixtureRate; ++i) {
    const double t = i / kFixtureRate;
    double level = 0;
    if (t >= 0.5 && t < 0.75) level = 0.0316 * std::sin(2 * std::numbers::pi * 300 * t);
    if (t >= 0.75 && t < 1.75) level = 0.5 * std::sin(2 * std::numbers::pi * 1000 * t);
    levels.push_back(level);
  }
  return testing::Wav16(levels, static_cast<std::uint32_t>(kFixtureRate));
}

// One second of a 1 kHz cosine at half scale: at its crest from the first
// sample on, and at 8000 Hz on every eighth sample. (A steady level would
// be an offset, which the preparation removes.)
Bytes SteadyLevel() {
  std::vector<double> levels;
  for (int i = 0; i < kFixtureRate; ++i)
    levels.push_back(0.5 * std::cos(2 * std::numbers::pi * 1000 * i / kFixtureRate));
  return testing::Wav16(levels, static_cast<std::uint32_t>(kFixtureRate));
}

// 0.5 s of silence, 1 s of a 1 kHz tone peaking at -42 dBFS (between the
// bare --trim level, -45, and -40), 0.5 s of silence.
Bytes QuietTone() {
  std::vector<double> levels;
  for (int i = 0; i < 2 * kFixtureRate; ++i) {
    const double t = i / kFixtureRate;
    levels.push_back(t >= 0.5 && t < 1.5 ? std::pow(10, -42 / 20.0) * std::sin(2 * std::numbers::pi * 1000 * t) : 0);
  }
  return testing::Wav16(levels, static_cast<std::uint32_t>(kFixtureRate));
}

// The padded tone over an offset of 0.05 (-26 dBFS), as a cheap microphone
// gives.
Bytes OffsetTone() {
  Bytes wav = PaddedTone();
  for (std::size_t at = 44; at + 1 < wav.size(); at += 2) {
    const auto value = static_cast<std::int16_t>(wav[at] | wav[at + 1] << 8);
    const auto moved = static_cast<std::int16_t>(value + std::lround(0.05 * 32767));
    wav[at] = static_cast<std::uint8_t>(moved & 0xFF);
    wav[at + 1] = static_cast<std::uint8_t>((moved >> 8) & 0xFF);
  }
  return wav;
}

// Two channels of a 1 kHz tone at half scale, the second of swapped
// polarity: the mono mix is silence.
Bytes CancellingStereo() {
  std::vector<double> levels;
  for (int i = 0; i < kFixtureRate; ++i)
    levels.push_back(0.5 * std::sin(2 * std::numbers::pi * 1000 * i / kFixtureRate));
  Bytes wav = testing::Wav16(levels, static_cast<std::uint32_t>(kFixtureRate), 2);
  for (std::size_t at = 44 + 2; at + 1 < wav.size(); at += 4) {
    const auto value = static_cast<std::int16_t>(-static_cast<std::int16_t>(wav[at] | wav[at + 1] << 8));
    wav[at] = static_cast<std::uint8_t>(value & 0xFF);
    wav[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  }
  return wav;
}

// One second of a full-scale 200 Hz square: the resampler's ringing passes
// full scale.
Bytes FullScaleSquare() {
  std::vector<double> levels;
  for (int i = 0; i < kFixtureRate; ++i) levels.push_back(std::fmod(i * 200 / kFixtureRate, 1.0) < 0.5 ? 1.0 : -1.0);
  return testing::Wav16(levels, static_cast<std::uint32_t>(kFixtureRate));
}

// One second of nothing but zero samples.
Bytes DigitalSilence() {
  return testing::Wav16(std::vector<double>(static_cast<std::size_t>(kFixtureRate), 0.0), 44100);
}

enum class Fixture {
  kPaddedTone,
  kSteadyLevel,
  kQuietTone,
  kOffsetTone,
  kCancellingStereo,
  kFullScaleSquare,
  kDigitalSilence
};

Bytes FixtureBytes(Fixture fixture) {
  switch (fixture) {
    case Fixture::kPaddedTone:
      return PaddedTone();
    case Fixture::kSteadyLevel:
      return SteadyLevel();
    case Fixture::kQuietTone:
      return QuietTone();
    case Fixture::kOffsetTone:
      return OffsetTone();
    case Fixture::kCancellingStereo:
      return CancellingStereo();
    case Fixture::kFullScaleSquare:
      return FullScaleSquare();
    case Fixture::kDigitalSilence:
      return DigitalSilence();
  }
  return {};
}

std::vector<double> Levels(const Bytes& samples) {
  std::vector<double> levels;
  for (std::uint8_t s : samples) levels.push_back((s - 128) / 128.0);
  return levels;
}

double LoudnessLufs(const Bytes& samples, int rate) {
  ebur128_state* state = ebur128_init(1, static_cast<unsigned>(rate), EBUR128_MODE_I);
  const std::vector<double> levels = Levels(samples);
  ebur128_add_frames_double(state, levels.data(), levels.size());
  double loudness = 0;
  ebur128_loudness_global(state, &loudness);
  ebur128_destroy(&state);
  return loudness;
}

// Of the middle half, away from fades and filter edges.
double MiddleRmsDb(const Bytes& samples) {
  const std::vector<double> levels = Levels(samples);
  double sum = 0;
  for (std::size_t i = levels.size() / 4; i < levels.size() * 3 / 4; ++i) sum += levels[i] * levels[i];
  return 10 * std::log10(sum / static_cast<double>(levels.size() / 2));
}

int PeakSteps(const Bytes& samples) {
  int peak = 0;
  for (std::uint8_t s : samples) peak = std::max(peak, std::abs(s - 128));
  return peak;
}

// The samples of entry number in an archive.
Bytes EntrySamples(const Bytes& archive, int number) {
  const std::size_t at = 16 + 8 * static_cast<std::size_t>(number);
  const std::size_t offset = archive.at(at) | archive.at(at + 1) << 8 | archive.at(at + 2) << 16;
  const std::size_t length = archive.at(at + 4) | archive.at(at + 5) << 8 | archive.at(at + 6) << 16;
  return Bytes(archive.begin() + static_cast<std::ptrdiff_t>(offset),
               archive.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

struct PreparedRun {
  int exitCode = -1;
  std::string err;
  Bytes samples;  // of the one prepared recording
};

// Runs one subcommand on a fixture with args and takes the recording it made.
class Subcommand {
 public:
  explicit Subcommand(std::string name) : name_(std::move(name)), cwd_(work_.path()) {}
  const std::string& Name() const { return name_; }
  // The recording the last run prepared.
  const std::filesystem::path& Input() const { return lastInput_; }

  PreparedRun Prepared(Fixture fixture, std::vector<std::string> args) {
    std::filesystem::create_directories(inputs_ / "rec");
    WriteFile(inputs_ / "rec" / "1.wav", FixtureBytes(fixture));
    testing::WriteText(inputs_ / "list.csv", "number,name,english,english_text\n1,TONE,rec/1.wav,Tone\n");
    if (std::find(args.begin(), args.end(), "--rate") == args.end()) {
      args.insert(args.end(), {"--rate", std::to_string(kRate)});
    }
    std::vector<std::string> command;
    if (name_ == "prepare") command = {"prepare", (inputs_ / "rec" / "1.wav").string(), "-o", (work_ / "out").string()};
    if (name_ == "pack") command = {"pack", (inputs_ / "rec").string(), "-o", (work_ / "bank.tb").string()};
    if (name_ == "build") {
      command = {"build", (inputs_ / "list.csv").string(), "-o", (work_ / "bank.tb").string(), "--language", "english"};
    }
    command.insert(command.end(), args.begin(), args.end());
    std::filesystem::remove_all(work_ / "out");
    std::filesystem::remove(work_ / "bank.tb");
    const Outcome outcome = RunCli(command, work_.path());
    PreparedRun run{outcome.exitCode, outcome.err, {}};
    lastInput_ = inputs_ / "rec" / "1.wav";
    if (outcome.exitCode != 0) return run;
    if (name_ == "prepare") {
      const Bytes wav = ReadFile(work_ / "out" / "1.wav");
      run.samples.assign(wav.begin() + 44, wav.end());
    } else {
      run.samples = EntrySamples(ReadFile(work_ / "bank.tb"), 1);
    }
    return run;
  }

 private:
  std::string name_;
  std::filesystem::path lastInput_;
  TempDir inputs_;
  TempDir work_;
  testing::WorkingDirectory cwd_;
};

struct OptionCase {
  const char* label;
  std::vector<std::string> args;
  Fixture fixture = Fixture::kPaddedTone;
  // Checks what the run made; baseline gives the same run without args.
  std::function<void(const Bytes& samples, const std::function<Bytes()>& baseline)> check;
  bool usageError = false;  // the value is refused: exit 2, nothing written
};

void ExpectSeconds(const Bytes& samples, double seconds, int rate = kRate) {
  EXPECT_NEAR(static_cast<double>(samples.size()) / rate, seconds, 0.012);
}

const OptionCase kOptionCases[] = {
    {"no_option_keeps_all_two_seconds", {}, Fixture::kPaddedTone, [](const Bytes& s, auto) { ExpectSeconds(s, 2.0); }},
    // The quiet tone is above -45 dBFS: kept, with 10 ms before it and after the loud one.
    {"trim_takes_minus_45_when_bare",
     {"--trim"},
     Fixture::kPaddedTone,
     [](const Bytes& s, auto) { ExpectSeconds(s, 0.25 + 1.0 + 0.02); }},
    // At -20 dBFS the quiet tone goes too.
    {"trim_at_minus_20", {"--trim=-20"}, Fixture::kPaddedTone, [](const Bytes& s, auto) { ExpectSeconds(s, 1.02); }},
    {"fade_0_starts_at_the_level",
     {"--fade", "0"},
     Fixture::kSteadyLevel,
     [](const Bytes& s, const auto& baseline) {
       EXPECT_EQ(baseline().front(), 128);  // the default fade starts at the zero level
       EXPECT_GT(std::abs(s.front() - 128), 20);
     }},
    // Half scale is 64 steps: halfway through a 100 ms fade, 32.
    {"fade_100_ms_is_halfway_at_50_ms",
     {"--fade", "100"},
     Fixture::kSteadyLevel,
     [](const Bytes& s, const auto& baseline) {
       EXPECT_NEAR(s.at(kRate / 20) - 128, 32, 2);
       EXPECT_NEAR(s.at(kRate / 10 + 8) - 128, 64, 2);
       EXPECT_NEAR(baseline().at(kRate / 20) - 128, 64, 2);
     }},
    {"loudness_minus_20",
     {"--loudness", "-20"},
     Fixture::kPaddedTone,
     [](const Bytes& s, auto) { EXPECT_NEAR(LoudnessLufs(s, kRate), -20, 0.5); }},
    // -3 LUFS asks for more than -6 dBFS peaks allow: the ceiling holds
    // (64.1 steps, and the rounding's half step).
    {"loudness_minus_3_under_a_peak_of_minus_6",
     {"--loudness", "-3", "--peak", "-6"},
     Fixture::kPaddedTone,
     [](const Bytes& s, auto) {
       EXPECT_LE(PeakSteps(s), 65);
       EXPECT_GE(PeakSteps(s), 60);
     }},
    {"dither_changes_the_rounding",
     {"--dither"},
     Fixture::kPaddedTone,
     [](const Bytes& s, const auto& baseline) {
       const Bytes plain = baseline();
       ASSERT_EQ(s.size(), plain.size());
       std::size_t differ = 0;
       for (std::size_t i = 0; i < s.size(); ++i) differ += s[i] != plain[i];
       EXPECT_GT(differ, s.size() / 10);
     }},
    {"rate_at_its_lowest",
     {"--rate", "1000"},
     Fixture::kPaddedTone,
     [](const Bytes& s, auto) { ExpectSeconds(s, 2.0, 1000); }},
    {"rate_at_its_highest",
     {"--rate", "192000"},
     Fixture::kPaddedTone,
     [](const Bytes& s, auto) { ExpectSeconds(s, 2.0, 192000); }},
    // -42 dBFS lies above the bare level (-45) and below -40.
    {"trim_bare_keeps_a_tone_at_minus_42",
     {"--trim"},
     Fixture::kQuietTone,
     [](const Bytes& s, auto) { ExpectSeconds(s, 1.0 + 0.02); }},
    // The offset is removed first: the same length as without it.
    {"trim_under_an_offset",
     {"--trim"},
     Fixture::kOffsetTone,
     [](const Bytes& s, auto) { ExpectSeconds(s, 0.25 + 1.0 + 0.02); }},
    // -3 dBFS is 90.6 steps; the rounding adds half of one.
    {"peak_alone_limits",
     {"--peak", "-3"},
     Fixture::kFullScaleSquare,
     [](const Bytes& s, const auto& baseline) {
       EXPECT_EQ(PeakSteps(baseline()), 128);
       EXPECT_LE(PeakSteps(s), 91);
       EXPECT_GE(PeakSteps(s), 85);
     }},
    // Either channel alone is the tone at half scale; their mix is silence.
    {"channel_left_of_a_cancelling_pair",
     {"--channel", "left"},
     Fixture::kCancellingStereo,
     [](const Bytes& s, const auto& baseline) {
       EXPECT_NEAR(MiddleRmsDb(s), 20 * std::log10(0.5 / std::sqrt(2.0)), 0.5);
       EXPECT_EQ(PeakSteps(baseline()), 0);
     }},
    {"channel_2_of_a_cancelling_pair",
     {"--channel", "2"},
     Fixture::kCancellingStereo,
     [](const Bytes& s, auto) { EXPECT_NEAR(MiddleRmsDb(s), 20 * std::log10(0.5 / std::sqrt(2.0)), 0.5); }},
    {"channel_0", {"--channel", "0"}, Fixture::kCancellingStereo, {}, true},
    {"channel_centre", {"--channel", "centre"}, Fixture::kCancellingStereo, {}, true},
    {"rate_below_its_range", {"--rate", "999"}, Fixture::kPaddedTone, {}, true},
    {"rate_above_its_range", {"--rate", "192001"}, Fixture::kPaddedTone, {}, true},
    {"trim_not_a_number", {"--trim=abc"}, Fixture::kPaddedTone, {}, true},
    {"trim_above_any_speech", {"--trim=45"}, Fixture::kPaddedTone, {}, true},
    {"trim_at_full_scale", {"--trim=0"}, Fixture::kPaddedTone, {}, true},
    {"loudness_nan", {"--loudness", "nan"}, Fixture::kPaddedTone, {}, true},
    {"loudness_below_its_range", {"--loudness", "-71"}, Fixture::kPaddedTone, {}, true},
    {"peak_nan", {"--peak", "nan"}, Fixture::kPaddedTone, {}, true},
    {"peak_above_full_scale", {"--peak", "1"}, Fixture::kPaddedTone, {}, true},
    {"fade_nan", {"--fade", "nan"}, Fixture::kPaddedTone, {}, true},
    {"fade_negative", {"--fade", "-1"}, Fixture::kPaddedTone, {}, true},
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.label; }

class OptionEffectTest : public ::testing::TestWithParam<std::tuple<const char*, OptionCase>> {};

TEST_P(OptionEffectTest, IsMeasuredInWhatTheProgramWrote) {
  const auto& name = std::get<0>(GetParam());
  const auto& option = std::get<1>(GetParam());
  Subcommand subcommand(name);
  const PreparedRun run = subcommand.Prepared(option.fixture, option.args);
  if (option.usageError) {
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("usage: tamberlo-cli " + subcommand.Name()), std::string::npos) << run.err;
    return;
  }
  ASSERT_EQ(run.exitCode, 0) << run.err;
  option.check(run.samples, [&] {
    const PreparedRun baseline = subcommand.Prepared(option.fixture, {});
    EXPECT_EQ(baseline.exitCode, 0) << baseline.err;
    return baseline.samples;
  });
}

INSTANTIATE_TEST_SUITE_P(EverySubcommand, OptionEffectTest,
                         ::testing::Combine(::testing::Values("prepare", "pack", "build"),
                                            ::testing::ValuesIn(kOptionCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

// What the program says about a recording it would silence, empty or
// cannot take, naming it, on every subcommand that prepares.
struct SayCase {
  const char* label;
  Fixture fixture;
  std::vector<std::string> args;
  int exitCode;
  std::string said;  // after "Recording "<input>""
};
void PrintTo(const SayCase& c, std::ostream* os) { *os << c.label; }

const SayCase kSayCases[] = {
    {"channels_that_cancel", Fixture::kCancellingStereo, {}, 0, ": its channels cancel when mixed to mono"},
    {"a_channel_it_lacks",
     Fixture::kCancellingStereo,
     {"--channel", "3"},
     1,
     " has 2 channels: there is no channel 3 to take"},
    {"all_below_the_trim_level",
     Fixture::kQuietTone,
     {"--trim=-20"},
     0,
     " lies wholly below the trim level of -20.0 dBFS: nothing of it is left"},
    {"only_digital_silence",
     Fixture::kDigitalSilence,
     {},
     0,
     " comes out as pure silence: every sample it gives is exactly the zero level"},
};

class SayTest : public ::testing::TestWithParam<std::tuple<const char*, SayCase>> {};

TEST_P(SayTest, NamesTheRecording) {
  const auto& [name, say] = GetParam();
  Subcommand subcommand(name);
  const PreparedRun run = subcommand.Prepared(say.fixture, say.args);
  EXPECT_EQ(run.exitCode, say.exitCode) << run.err;
  EXPECT_NE(run.err.find("Recording \"" + subcommand.Input().string() + "\"" + say.said), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(EverySubcommand, SayTest,
                         ::testing::Combine(::testing::Values("prepare", "pack", "build"),
                                            ::testing::ValuesIn(kSayCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

TEST(CliOptions, TrimBeforeTheInputLeavesTheInputAPositional) {
  TempDir dir;
  testing::WorkingDirectory cwd(dir.path());
  std::filesystem::create_directory(dir / "rec");
  WriteFile(dir / "rec" / "1.wav", PaddedTone());
  const Outcome run = RunCli({"prepare", "--trim", (dir / "rec").string(), "-o", (dir / "out").string()}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Bytes wav = ReadFile(dir / "out" / "1.wav");
  ExpectSeconds(Bytes(wav.begin() + 44, wav.end()), 1.27);
}

// Each channel peaks at -6 dBFS; their mix is silence.
TEST(CliOptions, ReportGivesTheInputPeakOfTheChannelsNotOfTheMix) {
  TempDir dir;
  testing::WorkingDirectory cwd(dir.path());
  std::filesystem::create_directory(dir / "rec");
  WriteFile(dir / "rec" / "1.wav", CancellingStereo());
  const Outcome run = RunCli({"prepare", (dir / "rec").string(), "-o", (dir / "out").string()}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("  peak -6.0 dBFS -> -inf dBFS  "), std::string::npos) << run.out;
}

TEST(CliOptions, PackPreparationOptionsNeedRate) {
  TempDir dir;
  testing::WorkingDirectory cwd(dir.path());
  std::filesystem::create_directory(dir / "rec");
  WriteFile(dir / "rec" / "1.wav", PaddedTone());
  const Outcome run = RunCli({"pack", (dir / "rec").string(), "-o", (dir / "b.tb").string(), "--trim"}, dir.path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("--trim requires --rate"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "b.tb"));
}

// The subcommands, as the program lists them for scripts.
std::vector<std::string> Subcommands(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::istringstream listed(RunCli({"--list-subcommands"}, dir).out);
  for (std::string name; std::getline(listed, name);) names.push_back(name);
  return names;
}

// The usage text and the completion are made from the command tree, so
// every option any subcommand's --help names is in both.
TEST(CliOptions, UsageAndCompletionNameEveryOptionOfEverySubcommand) {
  TempDir dir;
  const Outcome usage = RunCli({}, dir.path());
  EXPECT_EQ(usage.exitCode, 2);
  const Outcome completion = RunCli({"--bash-completion"}, dir.path());
  ASSERT_EQ(completion.exitCode, 0) << completion.err;
  const std::vector<std::string> subcommands = Subcommands(dir.path());
  ASSERT_NE(std::find(subcommands.begin(), subcommands.end(), "pack"), subcommands.end());
  for (const std::string& sub : subcommands) {
    const Outcome help = RunCli({sub, "--help"}, dir.path());
    ASSERT_EQ(help.exitCode, 0) << sub;
    // The usage lines of this subcommand, up to the next one.
    const std::string start = "tamberlo-cli " + sub + " ";
    const std::size_t from = usage.err.find(start);
    ASSERT_NE(from, std::string::npos) << sub << "\n" << usage.err;
    std::size_t to = usage.err.find("tamberlo-cli ", from + start.size());
    const std::string lines = usage.err.substr(from, to - from);
    const std::size_t blockStart = completion.out.find("\n    " + sub + ")\n");
    ASSERT_NE(blockStart, std::string::npos) << sub;
    const std::string block =
        completion.out.substr(blockStart, completion.out.find("\n      ;;\n", blockStart) - blockStart);
    for (std::size_t at = help.out.find("--"); at != std::string::npos; at = help.out.find("--", at + 2)) {
      std::size_t end = at + 2;
      while (end < help.out.size() && (std::isalnum(static_cast<unsigned char>(help.out[end])) || help.out[end] == '-'))
        ++end;
      const std::string option = help.out.substr(at, end - at);
      if (option == "--" || option == "--help") continue;
      // The usage line names a required option by its short name.
      const std::string shortName = option == "--output" ? "-o " : option;
      EXPECT_TRUE(lines.find(option) != std::string::npos || lines.find(shortName) != std::string::npos)
          << sub << " usage lacks " << option << "\n"
          << lines;
      EXPECT_NE(block.find(option), std::string::npos) << sub << " completion lacks " << option;
    }
  }
}

}  // namespace
}  // namespace tamberlo
