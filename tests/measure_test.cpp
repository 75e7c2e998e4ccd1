// The signal measurements against values derived by hand: a sine's peak and
// RMS, a square's level, runs counted on hand-written samples, loudness of
// a tone from the definition of integrated loudness.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

#include "fixtures.h"
#include "tamberlo/levels.h"
#include "tamberlo/loudness.h"
#include "tamberlo/spectrum.h"

namespace {

using namespace tamberlo::measure;

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

std::vector<float> Sine(double amplitude, double hz, double seconds, std::uint32_t rate, double offset = 0) {
  std::vector<float> signal(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < signal.size(); ++i) {
    signal[i] =
        static_cast<float>(offset + amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  }
  return signal;
}

TEST(Levels, DecibelsOfFullScaleHalfAndNothing) {
  EXPECT_DOUBLE_EQ(ToDb(1.0), 0.0);
  EXPECT_NEAR(ToDb(0.5), -6.0206, 1e-4);  // 20 log10(1/2)
  EXPECT_EQ(ToDb(0.0), kMinusInfinity);
  EXPECT_NEAR(FromDb(-20.0), 0.1, 1e-12);
}

TEST(Levels, ASineAtATenthPeaksThereWithItsRmsThreeDecibelsBelow) {
  // 1 kHz at 48 kHz: whole periods, so the RMS is exactly A / sqrt(2).
  const std::vector<float> sine = Sine(0.1, 1000, 1.0, 48000);
  EXPECT_NEAR(Peak(sine), 0.1, 1e-6);
  EXPECT_NEAR(Rms(sine), 0.1 / std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(Mean(sine), 0.0, 1e-7);
  EXPECT_NEAR(Mean(Sine(0.1, 1000, 1.0, 48000, 0.02)), 0.02, 1e-6);
  EXPECT_EQ(Peak({}), 0.0);
  EXPECT_EQ(Rms({}), 0.0);
}

TEST(Levels, DeviceAndSixteenBitSamplesToLevels) {
  const std::vector<std::uint8_t> device = {0, 64, 128, 192, 255};
  EXPECT_EQ(DeviceLevels(device), (std::vector<float>{-1.0f, -0.5f, 0.0f, 0.5f, 127.0f / 128}));
  const std::vector<std::int16_t> pcm = {-32768, -16384, 0, 16384, 32767};
  EXPECT_EQ(Pcm16Levels(pcm), (std::vector<float>{-1.0f, -0.5f, 0.0f, 0.5f, 32767.0f / 32768}));
}

struct RunCase {
  const char* label;
  std::vector<std::uint8_t> samples;
  std::size_t runs;
  std::size_t samplesInRuns;
};

class ClippingRunsTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(ClippingRunsTest, CountsRunsOfThreeOrMoreAtOneEnd) {
  const RunCase& c = GetParam();
  const ClippingRuns found = FindClippingRuns(c.samples);
  EXPECT_EQ(found.runs, c.runs);
  EXPECT_EQ(found.samples, c.samplesInRuns);
  // The same shape in 16 bits: 0 is -32768, 255 is 32767.
  std::vector<std::int16_t> pcm;
  for (const std::uint8_t s : c.samples) pcm.push_back(s == 0 ? -32768 : s == 255 ? 32767 : (s - 128) * 256);
  const ClippingRuns found16 = FindClippingRuns(pcm);
  EXPECT_EQ(found16.runs, c.runs);
  EXPECT_EQ(found16.samples, c.samplesInRuns);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, ClippingRunsTest,
    ::testing::Values(RunCase{"Nothing", {}, 0, 0}, RunCase{"TwoAtTheTopAreAPeak", {128, 255, 255, 128}, 0, 0},
                      RunCase{"ThreeAtTheTop", {128, 255, 255, 255, 128}, 1, 3},
                      RunCase{"ThreeAtTheBottomAtTheEnd", {128, 0, 0, 0}, 1, 3},
                      RunCase{"BothEndsAlternatingAreNoRun", {255, 0, 255, 0, 255, 0}, 0, 0},
                      RunCase{"OneBelowTheTopIsNoClip", {254, 254, 254, 254}, 0, 0},
                      RunCase{"TwoRunsOfFourAndFive", {255, 255, 255, 255, 128, 0, 0, 0, 0, 0, 1}, 2, 9}),
    tamberlo::testing::CaseLabel());

TEST(Levels, NoiseFloorIsTheQuietestHundredMilliseconds) {
  // 1 s of a sine at 0.5, 200 ms of a sine at 0.001 inside it: the quietest
  // 100 ms window lies wholly in the quiet part.
  std::vector<float> signal = Sine(0.5, 1000, 1.0, 8000);
  const std::vector<float> quiet = Sine(0.001, 1000, 0.2, 8000);
  std::copy(quiet.begin(), quiet.end(), signal.begin() + 4000);
  EXPECT_NEAR(NoiseFloor(signal, 8000), 0.001 / std::sqrt(2.0), 1e-6);
  // Shorter than the window: the RMS of all of it.
  const std::vector<float> blip = Sine(0.25, 1000, 0.05, 8000);
  EXPECT_NEAR(NoiseFloor(blip, 8000), Rms(blip), 1e-9);
  EXPECT_EQ(NoiseFloor({}, 8000), 0.0);
}

TEST(Levels, NoiseFloorHoldsOverALongSignal) {
  // Ten minutes at 48 kHz of a steady tone: the sliding sum must not drift.
  const std::vector<float> tone = Sine(0.01, 1000, 600.0, 48000);
  EXPECT_NEAR(ToDb(NoiseFloor(tone, 48000)), ToDb(0.01 / std::sqrt(2.0)), 0.01);
}

TEST(Levels, FirstAndLastSoundAtOrAboveALevel) {
  const std::vector<float> signal = {0.0f, 0.01f, 0.1f, -0.2f, 0.05f, 0.0f};
  EXPECT_EQ(FirstAtOrAbove(signal, 0.1), 2u);
  EXPECT_EQ(LastAtOrAbove(signal, 0.1), 3u);
  EXPECT_EQ(FirstAtOrAbove(signal, 0.3), std::nullopt);
  EXPECT_EQ(LastAtOrAbove({}, 0.1), std::nullopt);
}

TEST(Levels, HeadAndTailInMilliseconds) {
  const std::vector<float> signal(1000, 0.0f);
  EXPECT_EQ(Head(signal, 10, 8000).size(), 80u);
  EXPECT_EQ(Tail(signal, 10, 8000).data(), signal.data() + 920);
  EXPECT_EQ(Head(signal, 1000, 8000).size(), 1000u);
  EXPECT_DOUBLE_EQ(Seconds(12000, 8000), 1.5);
}

class LoudnessTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(LoudnessTest, AOneKilohertzToneAtATenthIsMinusTwentyThree) {
  // Integrated loudness is -0.691 + 10 log10 of the K-weighted mean square;
  // the weighting adds +0.691 dB at 1 kHz, so a sine of amplitude 0.1
  // measures 10 log10(0.1^2 / 2) = -23.01 LUFS, at any rate the filters take,
  // 2 s long or 300 ms (one block over its length), and below 8 kHz on a copy.
  const std::uint32_t rate = GetParam();
  const double hz = rate >= 8000 ? 1000 : 1000.0 * rate / 8000;
  for (const double seconds : {2.0, 0.3}) {
    const std::vector<float> tone = Sine(0.1, hz, seconds, rate);
    // Below 8 kHz the tone is lower, where the weighting differs a little.
    const double within = rate >= 8000 ? 0.1 : 1.0;
    EXPECT_NEAR(Loudness(tone, rate), -23.01, within) << seconds;
  }
  EXPECT_EQ(Loudness(std::vector<float>(rate, 0.0f), rate), kMinusInfinity);
  EXPECT_EQ(Loudness({}, rate), kMinusInfinity);
}

// A long signal fed to the meter block by block, with no copy of it,
// measures as the whole does, whatever the blocks.
TEST_P(LoudnessTest, AMeterFedBlockByBlockMeasuresWhatTheWholeMeasures) {
  const std::uint32_t rate = GetParam();
  const double hz = rate >= 8000 ? 1000 : 1000.0 * rate / 8000;
  const std::vector<float> tone = Sine(0.1, hz, 2.0, rate);
  ASSERT_TRUE(LongerThanABlock(tone.size(), rate));
  EXPECT_FALSE(LongerThanABlock(rate * 3 / 10, rate));
  for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    LoudnessMeter meter(rate);
    for (std::size_t at = 0; at < tone.size(); at += block) {
      meter.Add(std::span<const float>(tone).subspan(at, std::min(block, tone.size() - at)));
    }
    EXPECT_EQ(meter.Finish(), Loudness(tone, rate)) << block;
  }
  LoudnessMeter silence(rate);
  silence.Add(std::vector<float>(rate, 0.0f));
  EXPECT_EQ(silence.Finish(), kMinusInfinity);
}

INSTANTIATE_TEST_SUITE_P(Rates, LoudnessTest, ::testing::Values(4000u, 8000u, 16000u, 48000u));

TEST(Loudness, TwelveDecibelsQuieterMeasuresTwelveLower) {
  const double loud = Loudness(Sine(0.4, 440, 3.0, 16000), 16000);
  const double quiet = Loudness(Sine(0.1, 440, 3.0, 16000), 16000);
  EXPECT_NEAR(loud - quiet, 20 * std::log10(4.0), 0.05);
}

TEST(Spectrum, ToneBelowFourKilohertzHasNothingAboveIt) {
  // Two tones below 4 kHz at 16 kHz: what lies above is the window's
  // leakage, far below; a third tone at 6 kHz holding a tenth of the
  // power (20 dB less amplitude ratio of sqrt(0.1)) is 10.4 dB below the whole.
  std::vector<float> low = Sine(0.3, 300, 1.0, 16000);
  const std::vector<float> mid = Sine(0.3, 2000, 1.0, 16000);
  for (std::size_t i = 0; i < low.size(); ++i) low[i] += mid[i];
  const std::optional<double> none = EnergyAboveDb(low, 16000, 4000);
  ASSERT_TRUE(none.has_value());
  EXPECT_LT(*none, -90.0);
  std::vector<float> wide = low;
  const std::vector<float> high = Sine(0.3 * std::sqrt(2.0 / 9.0), 6000, 1.0, 16000);
  for (std::size_t i = 0; i < wide.size(); ++i) wide[i] += high[i];
  // The high tone's power is 2/9 of each low one's: 1/10 of the whole.
  EXPECT_NEAR(*EnergyAboveDb(wide, 16000, 4000), 10 * std::log10(1.0 / 10), 0.1);
  EXPECT_EQ(EnergyAboveDb(std::vector<float>(16000, 0.0f), 16000, 4000), std::nullopt);
}

TEST(Spectrum, SpectrogramShowsAToneInItsRowAndSilenceAtTheFloor) {
  // 1 s at 8 kHz: a 1 kHz tone at full scale for the first half, then
  // silence. 16 rows of 250 Hz: the tone lies in row 4.
  std::vector<float> signal = Sine(1.0, 1000, 1.0, 8000);
  std::fill(signal.begin() + 4000, signal.end(), 0.0f);
  const Spectrogram picture = MakeSpectrogram(signal, 8000, 10, 16, -100);
  ASSERT_EQ(picture.db.size(), 160u);
  EXPECT_NEAR(picture.At(4, 1), 0.0, 2.0);  // full scale, the window's spread within 2 dB
  EXPECT_LT(picture.At(12, 1), -60.0);
  EXPECT_EQ(picture.At(4, 9), -100.0f);
  // Fewer frames than columns: every column is filled.
  const Spectrogram shortOne = MakeSpectrogram(Sine(1.0, 1000, 0.1, 8000), 8000, 10, 16, -100);
  for (std::size_t column = 0; column < 10; ++column) EXPECT_GT(shortOne.At(4, column), -6.0) << column;
}

}  // namespace
