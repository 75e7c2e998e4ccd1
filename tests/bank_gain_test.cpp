#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "fixtures.h"
#include "gain_kernels.h"
#include "tamberlo/gain.h"

namespace tamberlo {
namespace {

// The gain arithmetic in exact integers: the float gain is m * 2^e with an
// integer m of 24 bits, so v * gain * 10 = (v * 10 * m) * 2^e, truncated
// toward zero and held to the signed 32-bit range. Tenths of 6 or more
// round away from zero, a half or less toward it; the result is clamped.
int ReferenceUnclamped(int sample, float gain) {
  const std::int64_t v = sample - 128;
  if (gain == 0.0f || v == 0) return 128;
  int exponent = 0;
  const float fraction = std::frexp(gain, &exponent);
  const auto m = static_cast<std::int64_t>(std::ldexp(fraction, 24));
  const int e = exponent - 24;
  const std::int64_t n = v * 10 * m;
  const std::int64_t magnitude = std::llabs(n);
  // |n| < 2^35, so shifting left by up to 27 stays within 64 bits; beyond
  // that the result is far past the 32-bit range anyway.
  std::int64_t t = 0;
  if (e >= 0) {
    t = e > 27 ? std::numeric_limits<std::int64_t>::max() : (magnitude << e);
  } else {
    t = -e >= 63 ? 0 : (magnitude >> -e);
  }
  // Saturation at the signed 32-bit limits: 2^31 - 1 above, -2^31 below.
  const std::int64_t limit = n > 0 ? (std::int64_t{1} << 31) - 1 : std::int64_t{1} << 31;
  if (t > limit) t = limit;
  const std::int64_t tenths = t % 10;
  std::int64_t units = t / 10;
  if (tenths >= 6) ++units;
  return static_cast<int>(n > 0 ? 128 + units : 128 - units);
}

int Reference(int sample, float gain) {
  const int out = ReferenceUnclamped(sample, gain);
  return out > 255 ? 255 : (out < 0 ? 0 : out);
}

struct SpotCase {
  const char* label;
  float gain;
  int sample;
  int expected;
};

void PrintTo(const SpotCase& c, std::ostream* os) { *os << c.label; }

class GainSpotTest : public ::testing::TestWithParam<SpotCase> {};

TEST_P(GainSpotTest, ScalesOneSample) {
  std::uint8_t sample = static_cast<std::uint8_t>(GetParam().sample);
  ApplyGain(&sample, 1, GetParam().gain);
  EXPECT_EQ(sample, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, GainSpotTest,
    ::testing::Values(
        SpotCase{"double_clamps_high", 2.0f, 200, 255}, SpotCase{"double_below_zero_level", 2.0f, 100, 72},
        SpotCase{"double_clamps_low", 2.0f, 0, 0}, SpotCase{"double_zero_level", 2.0f, 128, 128},
        SpotCase{"half_up_goes_toward_zero", 0.75f, 130, 129}, SpotCase{"half_down_goes_toward_zero", 0.75f, 126, 127},
        SpotCase{"six_tenths_go_away_from_zero", 0.8f, 130, 130}, SpotCase{"float_just_below_1_3_up", 1.3f, 130, 130},
        SpotCase{"float_just_below_1_3_down", 1.3f, 126, 126}, SpotCase{"float_just_below_0_7", 0.7f, 0, 39},
        SpotCase{"hundredths_are_cut", 1.25f, 131, 132}, SpotCase{"exact_integer", 1.25f, 132, 133},
        SpotCase{"negative_gain_mirrors", -1.0f, 200, 56}, SpotCase{"huge_gain_saturates_high", 3e9f, 129, 255},
        SpotCase{"huge_gain_saturates_low", 3e9f, 127, 0},
        SpotCase{"infinite_gain_zero_level", std::numeric_limits<float>::infinity(), 128, 128},
        SpotCase{"not_a_number_gain", std::numeric_limits<float>::quiet_NaN(), 200, 128}),
    testing::CaseLabel());

class GainAllSamplesTest : public ::testing::TestWithParam<float> {};

TEST_P(GainAllSamplesTest, MatchesTheExactArithmeticForEveryByte) {
  const float gain = GetParam();
  std::vector<std::uint8_t> samples(256);
  for (int s = 0; s < 256; ++s) samples[s] = static_cast<std::uint8_t>(s);
  ApplyGain(samples.data(), static_cast<std::uint32_t>(samples.size()), gain);
  for (int s = 0; s < 256; ++s) {
    ASSERT_EQ(samples[s], Reference(s, gain)) << "sample " << s << " gain " << gain;
    ASSERT_EQ(GainClips(static_cast<std::uint8_t>(s), gain), ReferenceUnclamped(s, gain) != Reference(s, gain))
        << "sample " << s << " gain " << gain;
  }
}

INSTANTIATE_TEST_SUITE_P(Gains, GainAllSamplesTest,
                         ::testing::Values(0.0f, 1.0f, -1.0f, 2.0f, 0.75f, 0.8f, 1.3f, 0.7f, 1.25f, 0.5f, 1.5f, -2.5f,
                                           1e-6f, 0.05f, 123.456f, -0.35f, 1677721.5f, 3e9f, -3e9f));

TEST(ApplyGain, TouchesExactlyCountSamples) {
  std::vector<std::uint8_t> samples = {200, 100, 0, 200};
  ApplyGain(samples.data(), 3, 2.0f);
  EXPECT_EQ(samples, (std::vector<std::uint8_t>{255, 72, 0, 200}));
}

TEST(CountClippedSamples, CountsOnlyClampedResults) {
  // Gain 2: 0 -> -128 below 0; 64 -> exactly 0; 191 -> 254; 192 -> 256; 255 -> 382.
  const std::vector<std::uint8_t> samples = {0, 64, 191, 192, 255, 128};
  EXPECT_EQ(CountClippedSamples(samples, 2.0f), 3u);
  EXPECT_EQ(CountClippedSamples(samples, 1.0f), 0u);
}

// The table path against the direct arithmetic for every byte, over gains
// of every kind: signs, zero, tiny and subnormal, huge, exact halves and
// quarters, and many drawn at random.
TEST(ApplyGain, TableAgreesWithTheDirectArithmetic) {
  std::vector<float> gains = {0.0f,
                              -0.0f,
                              1e-45f,
                              1e-38f,
                              1e-7f,
                              3.4e38f,
                              -3.4e38f,
                              214748.36f,
                              1677721.6f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
  for (int k = -40; k <= 40; ++k) gains.push_back(static_cast<float>(k) / 4.0f);
  std::mt19937 random(2024);
  std::uniform_real_distribution<float> moderate(-4.0f, 4.0f);
  std::uniform_int_distribution<std::uint32_t> anyBits;
  for (int i = 0; i < 500; ++i) gains.push_back(moderate(random));
  for (int i = 0; i < 500; ++i) {
    const std::uint32_t bits = anyBits(random);
    float gain = 0;
    std::memcpy(&gain, &bits, sizeof gain);
    gains.push_back(gain);
  }
  for (float gain : gains) {
    std::vector<std::uint8_t> samples(256);
    for (int s = 0; s < 256; ++s) samples[s] = static_cast<std::uint8_t>(s);
    ApplyGain(samples.data(), 256, gain);
    for (int s = 0; s < 256; ++s) {
      ASSERT_EQ(samples[s], GainedSample(static_cast<std::uint8_t>(s), gain)) << "sample " << s << " gain " << gain;
    }
  }
}

// The vector kernel gives the scalar result, over lengths that exercise
// its body and its scalar tail.
TEST(GainKernels, VectorKernelMatchesTheScalarLookup) {
  const kernels::TableKernel kernel = kernels::LookupAvx512Vbmi();
  if (kernel == nullptr) GTEST_SKIP() << "this processor has no AVX-512 VBMI, so only the scalar lookup runs here";
  std::mt19937 random(99);
  std::vector<std::uint8_t> table(256);
  for (auto& entry : table) entry = static_cast<std::uint8_t>(random());
  for (std::size_t length : {0, 1, 31, 32, 33, 63, 64, 65, 127, 200, 4096 + 17}) {
    std::vector<std::uint8_t> samples(length);
    for (auto& s : samples) s = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> expected = samples;
    kernels::LookupScalar(expected.data(), expected.size(), table.data());
    kernel(samples.data(), samples.size(), table.data());
    ASSERT_EQ(samples, expected) << "length " << length;
  }
}

// A whole-number gain applied by saturating additions gives what its
// table holds, over lengths that exercise the vector body and its tail.
TEST(GainKernels, SaturatingMultipleMatchesTheWholeGainsTable) {
  std::mt19937 random(7);
  for (int multiple = 1; multiple <= kernels::kMostAddedMultiple; ++multiple) {
    const GainTable table(static_cast<float>(multiple));
    for (std::size_t length : {0, 1, 15, 16, 17, 31, 33, 4096 + 5}) {
      std::vector<std::uint8_t> samples(length);
      for (auto& s : samples) s = static_cast<std::uint8_t>(random());
      std::vector<std::uint8_t> expected = samples;
      kernels::LookupScalar(expected.data(), expected.size(), table.output.data());
      kernels::MultiplySaturating(samples.data(), samples.size(), multiple);
      ASSERT_EQ(samples, expected) << "multiple " << multiple << ", length " << length;
    }
  }
}

}  // namespace
}  // namespace tamberlo
