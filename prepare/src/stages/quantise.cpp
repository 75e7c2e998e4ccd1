#include "quantise.h"

#include <algorithm>
#include <cmath>

#include "tamberlo/levels.h"

namespace tamberlo::prepare::stages {
namespace {

constexpr double kHighestStep = 127.0;           // 255 - 128
constexpr double kLowestStep = -128.0;           // 0 - 128
constexpr std::uint64_t kDitherSeed = 20261215;  // the same dither on every run, for repeatable builds
// Below this a sample is digital silence, whatever the last bits of a
// resampler left there: far below the smallest 8-bit step (-42 dBFS).
constexpr double kSilenceDbfs = -120.0;

// A value from 0 to 1 that depends only on counter: each sample's dither is
// its own, so that a sample that differs (between two builds, say) changes
// no other (SplitMix64).
double UniformAt(std::uint64_t counter) {
  std::uint64_t z = kDitherSeed + counter * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

}  // namespace

Quantiser::Quantiser(bool dither) : dither_(dither), silence_(measure::FromDb(kSilenceDbfs)) {}

std::uint8_t Quantiser::Next(float x) {
  const std::uint64_t i = index_++;
  double level = x * kStepsPerFullScale;
  // Triangular: the difference of two uniform values.
  if (dither_ && std::fabs(x) >= silence_) level += UniformAt(2 * i) - UniformAt(2 * i + 1);
  // Full scale of a 16- or 24-bit source is a hair under 128 steps: held
  // at 127 within the rounding's own half step, not counted.
  if (level >= kHighestStep + 1.5 || level < kLowestStep - 0.5) ++clipped_;
  const double rounded = std::clamp(std::round(level), kLowestStep, kHighestStep);
  return static_cast<std::uint8_t>(static_cast<int>(rounded) + 128);
}

Quantised Quantise(std::span<const float> signal, bool dither) {
  Quantiser quantiser(dither);
  Quantised out;
  out.samples.reserve(signal.size());
  for (const float x : signal) out.samples.push_back(quantiser.Next(x));
  out.clipped = quantiser.Clipped();
  return out;
}

}  // namespace tamberlo::prepare::stages
