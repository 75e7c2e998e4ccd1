#include "tamberlo/gain.h"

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

// A pack applies one gain to every recording: keep the last table.
const GainTable& TableFor(float gain) {
  struct Cached {
    std::uint32_t gainBits = 0;
    GainTable table{0.0f};
  };
  thread_local Cached cached;
  std::uint32_t bits = 0;
  static_assert(sizeof bits == sizeof gain);
  std::memcpy(&bits, &gain, sizeof bits);
  if (cached.gainBits != bits) {
    cached.table = GainTable(gain);
    cached.gainBits = bits;
  }
  return cached.table;
}

}  // namespace

void ApplyGain(std::uint8_t* samples, std::uint32_t count, float gain) {
  kernels::BestLookup()(samples, count, TableFor(gain).output.data());
}

std::uint32_t CountClippedSamples(std::span<const std::uint8_t> samples, float gain) {
  const GainTable& table = TableFor(gain);
  std::uint32_t clipped = 0;
  for (std::uint8_t s : samples) clipped += table.clips[s];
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
