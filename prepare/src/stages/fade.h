#pragma once

// Fades in and out, so that every recording starts and ends at the zero
// level.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tamberlo::prepare::stages {

// Fades a signal of length samples in and out over fadeMs (at most half
// the signal each way): its first and last sample become exactly 0.
class Fader {
 public:
  Fader(double fadeMs, std::uint32_t rate, std::size_t length);
  // The fade's length in samples, each way.
  std::size_t Samples() const { return fade_; }
  // Sample i of the signal, x, faded.
  float Apply(float x, std::size_t i) const;

 private:
  float Gain(std::size_t i) const { return static_cast<float>(static_cast<double>(i) / static_cast<double>(fade_)); }
  std::size_t length_;
  std::size_t fade_;
};

// Fades a whole signal in place; returns the fade's length, each way.
std::size_t Fade(std::vector<float>& signal, double fadeMs, std::uint32_t rate);

}  // namespace tamberlo::prepare::stages
