#include "fade.h"

#include <algorithm>
#include <cmath>

namespace tamberlo::prepare::stages {

Fader::Fader(double fadeMs, std::uint32_t rate, std::size_t length) : length_(length) {
  const auto ramp = static_cast<std::size_t>(std::ceil(fadeMs * rate / 1000.0));
  // Even the shortest recording gets its zero-level ends.
  fade_ = ramp == 0 ? 0 : std::min((length + 1) / 2, ramp);
}

float Fader::Apply(float x, std::size_t i) const {
  const std::size_t fromEnd = length_ - 1 - i;
  const bool in = i < fade_;
  const bool out = fromEnd < fade_;
  // Where the ramps overlap (a signal shorter than both), a sample takes
  // its two gains in the order the ramps reach it: the nearer end's first.
  if (in && out && fromEnd < i) {
    x *= Gain(fromEnd);
    return x * Gain(i);
  }
  if (in) x *= Gain(i);
  if (out) x *= Gain(fromEnd);
  return x;
}

std::size_t Fade(std::vector<float>& signal, double fadeMs, std::uint32_t rate) {
  const Fader fader(fadeMs, rate, signal.size());
  for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = fader.Apply(signal[i], i);
  return fader.Samples();
}

}  // namespace tamberlo::prepare::stages
