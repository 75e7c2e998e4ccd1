#pragma once

// What the tests that drive a studio's window say into its microphone:
// the room's silence and voices told apart by their pitch.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace tamberlo::testing {

inline std::vector<std::int16_t> Silence(std::size_t samples) { return std::vector<std::int16_t>(samples, 0); }

// A voice of 400 ms at 48000 Hz and -6 dBFS, its pitch telling takes apart.
inline std::vector<std::int16_t> Voice(double hz) {
  std::vector<std::int16_t> samples(19200);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(
        std::lround(16384 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 48000)));
  }
  return samples;
}

inline std::vector<std::int16_t> Joined(std::vector<std::int16_t> a, const std::vector<std::int16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace tamberlo::testing
