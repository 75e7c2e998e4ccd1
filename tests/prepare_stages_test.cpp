// The preparation's stages one by one, on signals made in memory and small
// enough to reason about sample by sample.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "stages.h"
#include "tamberlo/prepare.h"

namespace tamberlo::prepare::stages {
namespace {

std::vector<float> Constant(std::size_t n, float level) { return std::vector<float>(n, level); }

// Rows of block sizes by name; 0 is the whole input as one block.
std::string BlockSizeName(const ::testing::TestParamInfo<std::size_t>& info) {
  return info.param == 0 ? std::string("whole_input") : "blocks_of_" + std::to_string(info.param);
}

TEST(FadeStage, FiveMillisecondsAtEightKilohertzIsAFortySampleRamp) {
  std::vector<float> signal = Constant(1000, 1.0f);
  EXPECT_EQ(Fade(signal, 5, 8000), 40u);
  for (std::size_t i = 0; i < 40; ++i) {
    EXPECT_FLOAT_EQ(signal[i], static_cast<float>(i) / 40) << i;
    EXPECT_FLOAT_EQ(signal[999 - i], static_cast<float>(i) / 40) << i;
  }
  EXPECT_FLOAT_EQ(signal[40], 1.0f);
  EXPECT_FLOAT_EQ(signal[959], 1.0f);
}

TEST(FadeStage, TheShortestRecordingsStartAndEndAtTheZeroLevel) {
  for (std::size_t n : {1, 2, 3}) {
    std::vector<float> signal = Constant(n, 0.5f);
    Fade(signal, kDefaultFadeMs, 8000);
    EXPECT_EQ(signal.front(), 0.0f) << n;
    EXPECT_EQ(signal.back(), 0.0f) << n;
    const Quantised q = Quantise(signal, true);
    EXPECT_EQ(q.samples.front(), 128) << n;
    EXPECT_EQ(q.samples.back(), 128) << n;
  }
}

TEST(TrimStage, KeepsTenMillisecondsBeforeAndAfterTheSound) {
  // 8000 Hz: 1000 silent samples, 500 loud, 1000 silent; 10 ms is 80 samples.
  std::vector<float> signal = Constant(2500, 0.0f);
  for (std::size_t i = 1000; i < 1500; ++i) signal[i] = 0.5f;
  signal[1000 - 200] = 0.001f;  // below -45 dBFS (0.0056): not sound
  const Trimmed trimmed = Trim(signal, -45, 10, 8000);
  EXPECT_EQ(trimmed.cutBefore, 1000u - 80);
  EXPECT_EQ(trimmed.cutAfter, 1000u - 80);
  ASSERT_EQ(signal.size(), 80u + 500 + 80);
  for (std::size_t i = 0; i < 80; ++i) EXPECT_EQ(signal[i], 0.0f) << "before " << i;
  EXPECT_EQ(signal[80], 0.5f);
  EXPECT_EQ(signal[579], 0.5f);
  for (std::size_t i = 580; i < 660; ++i) EXPECT_EQ(signal[i], 0.0f) << "after " << i;
}

TEST(TrimStage, SoundAtTheVeryEdgesKeepsWhatThereIs) {
  std::vector<float> signal = Constant(100, 0.5f);
  Trim(signal, -45, 10, 8000);
  EXPECT_EQ(signal.size(), 100u);
  std::vector<float> quiet = Constant(100, 0.001f);
  EXPECT_EQ(Trim(quiet, -45, 10, 8000).cutBefore, 100u);
  EXPECT_TRUE(quiet.empty());
}

TEST(LimiterStage, HoldsItsCeilingOnABurstAfterSilence) {
  // Silence, then a full-scale burst of 20 samples, then silence.
  std::vector<float> signal = Constant(4000, 0.0f);
  for (std::size_t i = 2000; i < 2020; ++i) signal[i] = i % 2 ? 0.95f : -0.95f;
  const double ceiling = FromDb(-6);
  const Limited limited = LimitPeaks(signal, ceiling, 8000);
  EXPECT_LE(Peak(signal), ceiling + 1e-6);
  // The burst is brought down, not removed.
  EXPECT_GT(Peak(signal), ceiling * 0.9);
  // By what the burst needs, 0.95 down to -6 dBFS: -5.55 dB. Only around
  // it: the burst, 5 ms (40 samples) of spread and 20 of smoothing each way.
  EXPECT_NEAR(limited.deepestDb, -6 - ToDb(0.95), 0.01);
  EXPECT_GE(limited.samples, 20u);
  EXPECT_LE(limited.samples, 20u + 2 * (40 + 20));
}

// Fed block by block, as the preparation reads a long recording, the
// limiter gives what it gives the whole signal at once: blocks of one
// sample, a few, its window (40 samples at 8000 Hz), and more.
class LimiterBlocksTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LimiterBlocksTest, GiveWhatTheWholeSignalGives) {
  // Bursts of a loud 1 kHz tone every 50 ms, louder each time, over a quiet one.
  std::vector<float> signal(8000);
  for (std::size_t i = 0; i < signal.size(); ++i) {
    const double t = static_cast<double>(i) / 8000;
    const double burst = (i % 400) < 60 ? 0.5 + static_cast<double>(i) / 8000 : 0.1;
    signal[i] = static_cast<float>(burst * std::sin(2 * std::numbers::pi * 1000 * t));
  }
  const double ceiling = FromDb(-6);
  std::vector<float> whole = signal;
  const Limited expected = LimitPeaks(whole, ceiling, 8000);
  ASSERT_GT(expected.samples, 1000u);
  PeakLimiter limiter(ceiling, 8000, signal.size());
  std::vector<float> out;
  for (std::size_t at = 0; at < signal.size(); at += GetParam()) {
    limiter.Process(std::span<const float>(signal).subspan(at, std::min(GetParam(), signal.size() - at)), out);
    // Never more than it has, nor fewer than its look-ahead allows.
    EXPECT_LE(out.size(), std::min(at + GetParam(), signal.size()));
  }
  EXPECT_EQ(out, whole);
  EXPECT_EQ(limiter.Result().samples, expected.samples);
  EXPECT_EQ(limiter.Result().deepestDb, expected.deepestDb);
  EXPECT_LE(Peak(out), ceiling + 1e-6);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, LimiterBlocksTest, ::testing::Values(1, 7, 40, 4096), BlockSizeName);

TEST(DcStage, RemovesAnOffsetAndKeepsTheLowestVoiceAsItIs) {
  // 0.05 of offset under a 100 Hz tone (about the lowest voice), at 8000
  // Hz: the offset goes from the first sample on, the tone keeps its level.
  const std::uint32_t rate = 8000;
  std::vector<float> signal(rate);
  for (std::size_t i = 0; i < signal.size(); ++i) {
    signal[i] = static_cast<float>(0.05 + 0.5 * std::sin(2 * std::numbers::pi * 100 * static_cast<double>(i) / rate));
  }
  DcRemover remover(rate);
  // In blocks, as the preparation reads.
  for (std::size_t at = 0; at < signal.size(); at += 1000) remover.Process({signal.data() + at, 1000});
  double sum = 0;
  double squares = 0;
  for (float x : signal) {
    sum += x;
    squares += static_cast<double>(x) * x;
  }
  const auto n = static_cast<double>(signal.size());
  EXPECT_NEAR(sum / n, 0, 0.001);
  // First-order at 20 Hz: 100 Hz loses 10 log10(1 + (20/100)^2) = 0.17 dB.
  EXPECT_NEAR(10 * std::log10(squares / n), 20 * std::log10(0.5 / std::sqrt(2.0)), 0.2);
  EXPECT_NEAR(signal[0], 0, 0.01);  // no transient from the offset at the start
}

// The cut-off itself: a first-order high-pass passes its cut-off frequency
// 3 dB down, whatever blocks the signal comes in (one sample, a few, one
// period of the cut-off, the whole input).
class DcCutOffTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DcCutOffTest, PassesTwentyHertzThreeDecibelsDown) {
  const std::uint32_t rate = 8000;
  // 2 s of 20 Hz at half scale over an offset of 0.1.
  std::vector<float> signal(2 * rate);
  for (std::size_t i = 0; i < signal.size(); ++i) {
    signal[i] = static_cast<float>(0.1 + 0.5 * std::sin(2 * std::numbers::pi * 20 * static_cast<double>(i) / rate));
  }
  DcRemover remover(rate);
  const std::size_t block = GetParam() == 0 ? signal.size() : GetParam();
  for (std::size_t at = 0; at < signal.size(); at += block) {
    remover.Process({signal.data() + at, std::min(block, signal.size() - at)});
  }
  // The last second, 20 whole periods, long after the start has settled.
  double sum = 0;
  double squares = 0;
  for (std::size_t i = rate; i < signal.size(); ++i) {
    sum += signal[i];
    squares += static_cast<double>(signal[i]) * signal[i];
  }
  EXPECT_NEAR(sum / rate, 0, 0.001);
  // 10 log10(1 / 2) below the tone's own RMS of 0.5 / sqrt(2).
  EXPECT_NEAR(10 * std::log10(squares / rate), 20 * std::log10(0.5 / std::sqrt(2.0)) - 3.01, 0.15);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, DcCutOffTest, ::testing::Values(1, 7, 8000 / 20, 0), BlockSizeName);

// Runs of exact zeros of at least 1 ms, wherever the blocks end.
class SilenceFinderTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SilenceFinderTest, FindsRunsOfAMillisecondOrMoreAcrossBlocks) {
  // At 44100 Hz 1 ms is 44 samples: zeros 0-99 (a run), a sample, 43 zeros
  // (too short), a sample, 44 zeros 145-188 (a run), sound 189-299, zeros
  // to the end at 400 (a run).
  std::vector<float> signal(400, 0.0f);
  signal[100] = 0.25f;
  signal[144] = -1.0f;
  for (std::size_t i = 189; i < 300; ++i) signal[i] = 0.5f;
  SilenceFinder finder(44100);
  const std::size_t block = GetParam() == 0 ? signal.size() : GetParam();
  for (std::size_t at = 0; at < signal.size(); at += block) {
    finder.Process({signal.data() + at, std::min(block, signal.size() - at)});
  }
  const std::vector<Stretch> runs = finder.Finish();
  EXPECT_EQ(runs, (std::vector<Stretch>{{0, 100}, {145, 189}, {300, 400}}));
  // At 8000 Hz, the instants j / 8000 s within them: sample 27 (148.8 at
  // 44100 Hz) to 34 (187.4), and so on.
  EXPECT_EQ(AtRate(runs, 44100, 8000), (std::vector<Stretch>{{0, 18}, {27, 35}, {55, 73}}));
}

// The same as counting zeros one sample at a time, on signals of runs of
// every length around the shortest (44 at 44100 Hz) and the 16 samples
// tested at once, read in blocks of every size.
TEST_P(SilenceFinderTest, FindsWhatASampleBySampleCountFinds) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<float> signal;
    while (signal.size() < 3000) {
      const std::size_t zeros = random() % 100;
      const std::size_t sound = 1 + random() % 40;
      signal.insert(signal.end(), zeros, 0.0f);
      for (std::size_t i = 0; i < sound; ++i) signal.push_back(i % 2 ? 0.5f : -0.25f);
    }
    std::vector<Stretch> expected;
    std::size_t since = 0;
    for (std::size_t i = 0; i <= signal.size(); ++i) {
      if (i < signal.size() && signal[i] == 0.0f) continue;
      if (i - since >= 44) expected.push_back({since, i});
      since = i + 1;
    }
    SilenceFinder finder(44100);
    const std::size_t block = GetParam() == 0 ? signal.size() : GetParam();
    for (std::size_t at = 0; at < signal.size(); at += block) {
      finder.Process({signal.data() + at, std::min(block, signal.size() - at)});
    }
    ASSERT_EQ(finder.Finish(), expected) << "trial " << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, SilenceFinderTest, ::testing::Values(1, 7, 44, 0), BlockSizeName);

TEST(SilenceStage, MakesTheRunsExactlyZeroFromWhereTheSignalStarts) {
  // A tail of 0.001 left in a run of samples 10-19 of the whole signal, of
  // which trimming kept samples 5 on.
  std::vector<float> signal(20, 0.001f);
  KeepDigitalSilence(signal, std::vector<Stretch>{{10, 19}, {30, 40}}, 5);
  for (std::size_t i = 0; i < signal.size(); ++i) EXPECT_EQ(signal[i], i >= 5 && i < 14 ? 0.0f : 0.001f) << i;
}

TEST(DitherStage, IsUnbiasedOnAConstantBetweenTwoSteps) {
  // 0.3 of a step above the zero level: without dither every sample rounds
  // to 128; with it the mean stays 0.3 steps up.
  const std::size_t n = 100'000;
  const std::vector<float> signal = Constant(n, static_cast<float>(0.3 / kStepsPerFullScale));
  const Quantised plain = Quantise(signal, false);
  const Quantised dithered = Quantise(signal, true);
  double sum = 0;
  std::array<std::size_t, 256> histogram{};
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(plain.samples[i], 128);
    sum += dithered.samples[i] - 128;
    ++histogram[dithered.samples[i]];
  }
  EXPECT_NEAR(sum / static_cast<double>(n), 0.3, 0.05);
  // Triangular noise of one step each way reaches one step beyond either
  // neighbour, never two.
  EXPECT_GT(histogram[127], 0u);
  EXPECT_GT(histogram[129], 0u);
  EXPECT_EQ(histogram[126] + histogram[130], 0u);
}

TEST(QuantiseStage, CountsClippingAtBothRailsButNotFullScale) {
  // +1.0 is 128 steps, held at 127 within rounding; -1.0 is exactly -128.
  const std::vector<float> signal = {1.0f, 1.02f, -1.0f, -1.02f, 0.5f};
  const Quantised q = Quantise(signal, false);
  EXPECT_EQ(q.samples, (std::vector<std::uint8_t>{255, 255, 0, 0, 192}));
  EXPECT_EQ(q.clipped, 2u);
}

TEST(LoudnessStage, MeasuresShortPromptsAsOneBlock) {
  // A 1 kHz sine at half scale measures 20 log10(0.5) - 3.01 = -9.03 LUFS,
  // whether 2 s long or 300 ms.
  for (double seconds : {2.0, 0.3}) {
    std::vector<float> signal(static_cast<std::size_t>(seconds * 48000));
    for (std::size_t i = 0; i < signal.size(); ++i) {
      signal[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / 48000));
    }
    EXPECT_NEAR(Loudness(signal, 48000), -9.03, 0.2) << seconds;
  }
  EXPECT_EQ(Loudness(Constant(100, 0.0f), 48000), -std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace tamberlo::prepare::stages
