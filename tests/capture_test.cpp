// Takes from a real sound server: a private PulseAudio server whose
// default source is a pipe the test writes known samples into, read by the
// capture as the studio reads a microphone.

#include "tamberlo/capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "fixtures.h"
#include "sound_server.h"

namespace tamberlo::sound {
namespace {

using testing::Microphone;
using testing::SoundServer;
using testing::TempDir;

// Generous: the server answers in milliseconds, a loaded machine in seconds.
constexpr auto kPatience = std::chrono::seconds(20);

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

class CaptureOnASoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running());
    capture_.Open();
    ASSERT_TRUE(Eventually([&] { return capture_.Listening() || !capture_.Problem().empty(); }));
    ASSERT_EQ(capture_.Problem(), "");
    microphone_ = std::make_unique<Microphone>(server_);
  }
  // Says samples and waits until the capture has them all.
  void Say(const std::vector<std::int16_t>& samples) {
    const std::uint64_t before = capture_.SamplesArrived();
    microphone_->Say(samples);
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
  const std::vector<std::int16_t> before = Counting(preRoll + 6000, -30000);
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
  EXPECT_EQ(take.samples, expected);
  EXPECT_EQ(take.interruption, "");
  EXPECT_FALSE(capture_.Recording());

  // An abandoned take leaves the input running, and the next take's
  // pre-roll is what came last, the abandoned take's samples included.
  capture_.BeginTake();
  const std::vector<std::int16_t> abandoned = Counting(30000, -15000);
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
  Say({32767, 32767, 0, -32768, -32768, 0});  // two in a row, twice: loud, not clipped
  EXPECT_FALSE(capture_.Clipped());
  Say({-32768, -32768, -32768});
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

}  // namespace
}  // namespace tamberlo::sound
