#pragma once

// Rounding to the device's 8 bits, with optional dither.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tamberlo/levels.h"

namespace tamberlo::prepare::stages {

// The 8-bit scale: the sound file library's own for 8-bit samples, so that
// an 8-bit recording at the device's rate comes out as it went in.
inline constexpr double kStepsPerFullScale = measure::kDeviceStepsPerFullScale;

// Rounds to 8 bits, sample after sample. With dither, triangular noise of
// one step each way is added first, the same on every run and each
// sample's own, but never to digital silence (below -120 dBFS).
class Quantiser {
 public:
  explicit Quantiser(bool dither);
  // The next sample, rounded: 8-bit unsigned, 128 the zero level.
  std::uint8_t Next(float x);
  // Samples held at 0 or 255 beyond the rounding's own half step.
  std::uint64_t Clipped() const { return clipped_; }

 private:
  bool dither_;
  double silence_;
  std::uint64_t index_ = 0;
  std::uint64_t clipped_ = 0;
};

struct Quantised {
  std::vector<std::uint8_t> samples;  // 8-bit unsigned, 128 the zero level
  std::uint64_t clipped = 0;          // samples held at 0 or 255 beyond the rounding's own half step
};

// Rounds a whole signal.
Quantised Quantise(std::span<const float> signal, bool dither);

}  // namespace tamberlo::prepare::stages
