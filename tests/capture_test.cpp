// Takes from a real sound server: a private PulseAudio server whose
// default source is a pipe the test writes known samples into, read by the
// capture as the studio reads a microphone (on Windows, through the wave
// input, which under Wine reaches the same server). What is said comes in
// whole blocks of kCaptureBlockMilliseconds: the wave input under Wine
// hands on only whole blocks, and keeps a part of one until the rest comes.

#include "tamberlo/capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <thread>

#include "fixtures.h"
#include "sound_server.h"
#include "tamberlo/settings.h"
#include "tamberlo/take_checks.h"

namespace tamberlo::sound {
namespace {

using testing::Microphone;
using testing::SoundServer;
using testing::TempDir;

// Generous: the server answers in milliseconds, a loaded machine in seconds.
constexpr auto kPatience = std::chrono::seconds(20);
constexpr std::size_t kBlock = testing::kMicrophoneBlock;
static_assert(kBlock == kCaptureRate * kCaptureBlockMilliseconds / 1000);

bool Eventually(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// count samples that no silence and no other run of this test has: each
// its own value, counting up from start.
std::vector<std::int16_t> Counting(std::size_t count, int start) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(start + static_cast<int>(i));
  return samples;
}

// A block that begins with samples, silent after them.
std::vector<std::int16_t> Block(std::initializer_list<std::int16_t> samples) {
  std::vector<std::int16_t> block(samples);
  block.resize(kBlock, 0);
  return block;
}

class CaptureOnASoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running());
    capture_.Open();
    ASSERT_TRUE(Eventually([&] { return capture_.Listening() || !capture_.Problem().empty(); }));
    ASSERT_EQ(capture_.Problem(), "");
    microphone_ = std::make_unique<Microphone>(server_);
  }
  // Says samples as a microphone does, a block at a time, and waits until
  // the capture has them all.
  void Say(const std::vector<std::int16_t>& samples) {
    const std::uint64_t before = capture_.SamplesArrived();
    for (std::size_t said = 0; said < samples.size(); said += kBlock) {
      ASSERT_TRUE(Eventually([&] { return before + said <= capture_.SamplesArrived() + testing::kMostAheadOfCapture; }))
          << capture_.SamplesArrived() - before << " of " << said << " samples arrived";
      microphone_->Say(std::span(samples).subspan(said, std::min(kBlock, samples.size() - said)));
    }
    ASSERT_TRUE(Eventually([&] { return capture_.SamplesArrived() >= before + samples.size(); }))
        << capture_.SamplesArrived() - before << " of " << samples.size() << " samples arrived";
    ASSERT_EQ(capture_.SamplesArrived(), before + samples.size());
  }

  TempDir folder_;
  SoundServer server_{folder_ / "server"};
  Capture capture_;
  std::unique_ptr<Microphone> microphone_;
};

TEST_F(CaptureOnASoundServer, TakeHoldsExactlyWhatWasSaidWithThePreRollBeforeIt) {
  const std::size_t preRoll = kCaptureRate * kPreRollMilliseconds / 1000;  // 24000
  const std::vector<std::int16_t> before = Counting(preRoll + 6240, -30000);
  const std::vector<std::int16_t> during = Counting(9600, 1000);
  Say(before);
  capture_.BeginTake();
  Say(during);
  ASSERT_TRUE(capture_.Recording());
  const Take take = capture_.EndTake();
  std::vector<std::int16_t> expected(before.end() - static_cast<std::ptrdiff_t>(preRoll), before.end());
  expected.insert(expected.end(), during.begin(), during.end());
  EXPECT_EQ(take.rate, 48000u);
  EXPECT_EQ(take.preRollSamples, preRoll);
  // What a take promises: it starts 300 to 1000 ms before the key press.
  EXPECT_GE(take.preRollSamples, 48000u * 300 / 1000);
  EXPECT_LE(take.preRollSamples, 48000u * 1000 / 1000);
  EXPECT_EQ(take.samples, expected);
  EXPECT_EQ(take.interruption, "");
  EXPECT_FALSE(capture_.Recording());

  // An abandoned take leaves the input running, and the next take's
  // pre-roll is what came last, the abandoned take's samples included.
  capture_.BeginTake();
  const std::vector<std::int16_t> abandoned = Counting(30240, -15000);
  Say(abandoned);
  capture_.AbandonTake();
  EXPECT_FALSE(capture_.Recording());
  capture_.BeginTake();
  const Take next = capture_.EndTake();
  EXPECT_EQ(next.samples,
            std::vector<std::int16_t>(abandoned.end() - static_cast<std::ptrdiff_t>(preRoll), abandoned.end()));
}

TEST_F(CaptureOnASoundServer, ClipLightStaysLitForTheTakeOnceThreeSamplesInARowAreAtFullScale) {
  capture_.BeginTake();
  Say(Block({32767, 32767, 0, -32768, -32768, 0}));  // two in a row, twice: loud, not clipped
  EXPECT_FALSE(capture_.Clipped());
  Say(Block({-32768, -32768, -32768}));
  EXPECT_TRUE(capture_.Clipped());
  Say(std::vector<std::int16_t>(4800, 0));  // stays lit though the meter shows silence
  EXPECT_TRUE(capture_.Clipped());
  EXPECT_EQ(capture_.Recent(), std::vector<std::int16_t>(kCaptureRate * kMeterMilliseconds / 1000, 0));
  capture_.EndTake();
  capture_.BeginTake();
  EXPECT_FALSE(capture_.Clipped());
}

TEST_F(CaptureOnASoundServer, ServerKilledMidTakeKeepsWhatArrivedAndSaysTheInputStopped) {
  const std::vector<std::int16_t> during = Counting(4800, 7);
  capture_.BeginTake();
  Say(during);
  microphone_.reset();
  server_.Stop();
  ASSERT_TRUE(Eventually([&] { return capture_.TakeEnded(); }));
  const Take take = capture_.EndTake();
  EXPECT_EQ(take.samples, during);  // nothing came before it
  EXPECT_EQ(take.interruption.rfind(kSoundInputStoppedText, 0), 0u) << take.interruption;
  EXPECT_EQ(capture_.Problem(), take.interruption);
  // Opened again without a server, it says there is no input.
  capture_.Open();
  ASSERT_TRUE(Eventually([&] { return !capture_.Problem().empty(); }));
  EXPECT_EQ(capture_.Problem().rfind("There is no sound input: ", 0), 0u) << capture_.Problem();
}

// Fixtures at 48000 Hz, made here: silence, a 1 kHz sine at a level in
// dBFS, a 1 kHz square at full scale, and noise of a given peak.
std::vector<std::int16_t> Silence(double ms) { return std::vector<std::int16_t>(48 * static_cast<std::size_t>(ms), 0); }
std::vector<std::int16_t> Tone(double ms, double dbfs) {
  std::vector<std::int16_t> samples(48 * static_cast<std::size_t>(ms));
  const double amplitude = 32768.0 * std::pow(10.0, dbfs / 20.0);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] =
        static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * 1000.0 * i / 48000)));
  }
  return samples;
}
std::vector<std::int16_t> Square(double ms) {
  std::vector<std::int16_t> samples(48 * static_cast<std::size_t>(ms));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 24) % 2 == 0 ? 32767 : -32768;
  return samples;
}
std::vector<std::int16_t> Noise(double ms, double peakDbfs) {
  std::vector<std::int16_t> samples(48 * static_cast<std::size_t>(ms));
  const auto most = static_cast<int>(32768.0 * std::pow(10.0, peakDbfs / 20.0));
  std::uint32_t state = 12345;  // a fixed sequence: the same noise every run
  for (auto& sample : samples) {
    state = state * 1664525u + 1013904223u;
    sample = static_cast<std::int16_t>(static_cast<int>(state >> 16) % (2 * most + 1) - most);
  }
  return samples;
}
std::vector<std::int16_t> Joined(std::initializer_list<std::vector<std::int16_t>> parts) {
  std::vector<std::int16_t> joined;
  for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

struct FedCase {
  const char* label;
  std::vector<std::int16_t> before;  // said before the take begins
  std::vector<std::int16_t> during;  // its last 50 ms are what the meter shows at the end
  double meterPeakDbfs;
  double meterRmsDbfs;
  bool clipLight;
  std::optional<double> placeholderSeconds;
  const char* findings;
};

class FedTake : public CaptureOnASoundServer, public ::testing::WithParamInterface<FedCase> {};

// A sine's RMS is its peak less 3.01 dB; a square's is its peak.
TEST_P(FedTake, MeterAndChecksSayWhatTheFixtureIs) {
  const FedCase& c = GetParam();
  Say(c.before);
  capture_.BeginTake();
  Say(c.during);
  const takes::MeterLevel level = takes::MeterLevelOf(capture_.Recent());
  if (std::isinf(c.meterPeakDbfs)) {
    EXPECT_TRUE(std::isinf(level.peakDbfs) && std::isinf(level.rmsDbfs));
  } else {
    EXPECT_NEAR(level.peakDbfs, c.meterPeakDbfs, 0.05);
    EXPECT_NEAR(level.rmsDbfs, c.meterRmsDbfs, 0.05);
  }
  EXPECT_EQ(capture_.Clipped(), c.clipLight);
  const Take take = capture_.EndTake();
  const takes::TakeCheck check = takes::CheckTake(take.samples, take.rate, kDefaultTrimDbfs, c.placeholderSeconds);
  EXPECT_EQ(takes::FindingsText(check.findings), c.findings);
}

constexpr double kSilent = -std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FedTake,
    ::testing::Values(FedCase{"clean", Silence(600), Joined({Tone(1000, -6), Silence(100), Tone(100, -6)}), -6, -9.01,
                              false, 1.0, ""},
                      FedCase{"full_scale_square", Silence(600), Joined({Silence(100), Square(400)}), 0, 0, true,
                              std::nullopt, "clipped"},
                      FedCase{"tone_at_minus_40", Silence(600), Tone(500, -40), -40, -43.01, false, std::nullopt,
                              "too quiet"},
                      FedCase{"silence", Silence(600), Silence(500), kSilent, kSilent, false, std::nullopt, "empty"},
                      FedCase{"noise_before_a_tone", Noise(600, -46), Joined({Noise(100, -46), Tone(500, -6)}), -6,
                              -9.01, false, std::nullopt, "noisy room"},
                      FedCase{"tone_from_the_first_sample", Tone(600, -6), Tone(500, -6), -6, -9.01, false,
                              std::nullopt, "started too late"},
                      FedCase{"twice_a_placeholder", Silence(600), Tone(500, -6), -6, -9.01, false, 0.2, "too long"},
                      FedCase{"half_a_placeholder", Silence(600), Tone(500, -6), -6, -9.01, false, 1.1, "too short"}),
    testing::CaseLabel{});

// A server that hangs (stopped, its socket still taking connections):
// opening, a take and the end return at once, the take empty.
TEST(Capture, ASoundServerThatHangsHoldsNothingUp) {
  const TempDir folder;
  SoundServer server(folder / "server");
  ASSERT_TRUE(server.Running());
  server.Hang();
  {
    Capture capture;
    capture.Open();
    capture.BeginTake();
    EXPECT_TRUE(capture.EndTake().samples.empty());
    EXPECT_FALSE(capture.Listening());
  }
  server.Wake();
}

// Under Wine, whose sound driver takes the server's address from the
// environment Wine started in, the end of the test of a server killed
// mid-take opens the input without a server, and the studio's window,
// started without one, says there is no input.
#ifndef _WIN32
TEST(Capture, WithoutASoundServerSaysThereIsNoSoundInput) {
  const TempDir folder;
  testing::SetEnvironment("PULSE_SERVER", testing::PulseServerAt(folder / "nothing-listens-here"));
  Capture capture;
  capture.Open();
  ASSERT_TRUE(Eventually([&] { return !capture.Problem().empty(); }));
  EXPECT_EQ(capture.Problem(), "There is no sound input: Connection refused");
  EXPECT_FALSE(capture.Listening());
  // A take without an input is empty, not a crash.
  capture.BeginTake();
  EXPECT_TRUE(capture.EndTake().samples.empty());
}
#endif

}  // namespace
}  // namespace tamberlo::sound
