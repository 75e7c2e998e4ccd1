#include "tamberlo/gain.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "gain_kernels.h"
#include "tamberlo/decimal_text.h"
#include "tamberlo/errors.h"

namespace tamberlo {
namespace {

// Truncation toward zero that saturates instead of overflowing; a NaN (from
// a NaN or infinite gain times zero) counts as zero.
std::int32_t TruncateSaturating(double product) {
  if (std::isnan(product)) return 0;
  if (product >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
  if (product <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(product);
}

// The result before clamping.
int Scale(std::uint8_t sample, float gain) {
  const int v = static_cast<int>(sample) - 128;
  // v * gain is exact in double (8 bits times a 24-bit significand), and so
  // is the product with 10 (at most 36 bits).
  const std::int32_t t = TruncateSaturating(static_cast<double>(v) * static_cast<double>(gain) * 10.0);
  std::int32_t q = t / 10;
  const std::int32_t r = t % 10;
  if (r > 5) {
    ++q;
  } else if (r < -5) {
    --q;
  }
  return static_cast<int>(q) + 128;
}

}  // namespace

std::uint8_t GainedSample(std::uint8_t sample, float gain) {
  const int out = Scale(sample, gain);
  return static_cast<std::uint8_t>(out > 255 ? 255 : (out < 0 ? 0 : out));
}

bool GainClips(std::uint8_t sample, float gain) {
  const int out = Scale(sample, gain);
  return out > 255 || out < 0;
}

GainTable::GainTable(float gain) {
  for (int s = 0; s < 256; ++s) {
    const auto sample = static_cast<std::uint8_t>(s);
    output[s] = GainedSample(sample, gain);
    clips[s] = GainClips(sample, gain) ? 1 : 0;
  }
}

namespace {

// How a gain's table is applied: not at all when it changes nothing, by
// saturating additions when it is a whole multiple, else looked up.
struct GainPlan {
  explicit GainPlan(float gain) : table(gain) {
    std::array<std::uint8_t, 256> multiplied{};
    for (int multiple = 1; multiple <= kernels::kMostAddedMultiple && this->multiple == 0; ++multiple) {
      for (int s = 0; s < 256; ++s) multiplied[s] = static_cast<std::uint8_t>(s);
      kernels::MultiplySaturating(multiplied.data(), multiplied.size(), multiple);
      if (multiplied == table.output) this->multiple = multiple;
    }
  }
  GainTable table;
  int multiple = 0;  // 1 to kMostAddedMultiple when the table holds that multiple; 0 when it holds none
};

// A pack applies one gain to every recording: keep the last plan.
const GainPlan& PlanFor(float gain) {
  struct Cached {
    std::uint32_t gainBits = 0;
    GainPlan plan{0.0f};
  };
  thread_local Cached cached;
  std::uint32_t bits = 0;
  static_assert(sizeof bits == sizeof gain);
  std::memcpy(&bits, &gain, sizeof bits);
  if (cached.gainBits != bits) {
    cached.plan = GainPlan(gain);
    cached.gainBits = bits;
  }
  return cached.plan;
}

}  // namespace

void ApplyGain(std::uint8_t* samples, std::uint32_t count, float gain) {
  const GainPlan& plan = PlanFor(gain);
  if (plan.multiple == 1) return;
  if (plan.multiple > 1) {
    kernels::MultiplySaturating(samples, count, plan.multiple);
    return;
  }
  kernels::BestLookup()(samples, count, plan.table.output.data());
}

std::uint32_t CountClippedSamples(std::span<const std::uint8_t> samples, float gain) {
  const GainTable& table = PlanFor(gain).table;
  // The samples a gain clips are those farthest from 128, on either side
  // (the scaling is monotonic, and 128 never clips): those below the
  // lowest it keeps and above the highest.
  int lowest = 0;
  while (table.clips[lowest] != 0) ++lowest;
  int highest = 255;
  while (table.clips[highest] != 0) --highest;
  if (lowest == 0 && highest == 255) return 0;
  const auto low = static_cast<std::uint8_t>(lowest);
  const auto high = static_cast<std::uint8_t>(highest);
  const auto clips = [low, high](std::uint8_t s) { return static_cast<std::uint8_t>((s < low) | (s > high)); };
  // In blocks of a fixed length, which the compiler vectorises even at -O2.
  constexpr std::size_t kBlock = 64;  // a byte counts a block without overflowing
  std::uint32_t clipped = 0;
  std::size_t i = 0;
  for (; i + kBlock <= samples.size(); i += kBlock) {
    std::uint8_t block = 0;
    for (std::size_t j = 0; j < kBlock; ++j) block = static_cast<std::uint8_t>(block + clips(samples[i + j]));
    clipped += block;
  }
  for (; i < samples.size(); ++i) clipped += clips(samples[i]);
  return clipped;
}

float GainFromText(std::string_view text, std::string_view decimalSeparator) {
  const double value = StrToFloat(text, decimalSeparator);
  // Magnitudes from here on round to infinity as a float (2^128 - 2^103).
  constexpr double kFloatOverflow = 0x1.ffffffp127;
  if (!(std::fabs(value) < kFloatOverflow)) {
    throw EConvertError::InvalidFloat(std::string(text));
  }
  return static_cast<float>(value);
}

}  // namespace tamberlo
