/*
 * Measures signals given as spans; the functions keep nothing between calls. Samples become levels
 * through DeviceLevels or Pcm16Levels, and the other measurements work on those levels, except the
 * clipping count, which takes the samples as they are. Lengths in milliseconds go through
 * SamplesIn, so heads, tails and noise windows round the same way.
 */
#include "tamberlo/levels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tamberlo::measure {
namespace {

// Counts runs of one and the same end value. For 0 0 0 255 255 the first run has three samples and
// counts, while the 255s start a run of their own, which is too short.
template <typename Sample>
ClippingRuns RunsAtEnds(std::span<const Sample> samples, Sample low, Sample high) {
  ClippingRuns found;
  std::size_t i = 0;
  while (i < samples.size()) {
    const Sample at = samples[i];
    std::size_t end = i + 1;
    if (at == low || at == high) {
      while (end < samples.size() && samples[end] == at) ++end;
      if (end - i >= kClippingRunLength) {
        ++found.runs;
        found.samples += end - i;
      }
    }
    i = end;
  }
  return found;
}

}  // namespace

double ToDb(double amplitude) {
  // Half of full scale gives about -6.02; a negative amplitude gives -inf like 0.
  return amplitude > 0 ? 20.0 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}

double FromDb(double db) { return std::pow(10.0, db / 20.0); }

// 0 becomes -1, 128 becomes 0 and 255 becomes 0.9921875, so the top of the scale stays just short
// of 1.
std::vector<float> DeviceLevels(std::span<const std::uint8_t> samples) {
  std::vector<float> levels(samples.size());
  std::transform(samples.begin(), samples.end(), levels.begin(),
                 [](std::uint8_t s) { return static_cast<float>((s - 128) / kDeviceStepsPerFullScale); });
  return levels;
}

std::vector<float> Pcm16Levels(std::span<const std::int16_t> samples) {
  std::vector<float> levels(samples.size());
  std::transform(samples.begin(), samples.end(), levels.begin(),
                 [](std::int16_t s) { return static_cast<float>(s / kPcm16StepsPerFullScale); });
  return levels;
}

double Peak(std::span<const float> signal) {
  float peak = 0;
  // A NaN is passed over, since std::max keeps peak when the comparison is false.
  for (const float x : signal) peak = std::max(peak, std::fabs(x));
  return peak;
}

double Rms(std::span<const float> signal) {
  if (signal.empty()) return 0;
  double sum = 0;
  for (const float x : signal) sum += static_cast<double>(x) * x;
  return std::sqrt(sum / static_cast<double>(signal.size()));
}

double Mean(std::span<const float> signal) {
  if (signal.empty()) return 0;
  double sum = 0;
  for (const float x : signal) sum += x;
  return sum / static_cast<double>(signal.size());
}

ClippingRuns FindClippingRuns(std::span<const std::uint8_t> samples) {
  return RunsAtEnds<std::uint8_t>(samples, 0, 255);
}

ClippingRuns FindClippingRuns(std::span<const std::int16_t> samples) {
  return RunsAtEnds<std::int16_t>(samples, std::numeric_limits<std::int16_t>::min(),
                                  std::numeric_limits<std::int16_t>::max());
}

double NoiseFloor(std::span<const float> signal, std::uint32_t rate) {
  const std::size_t window = std::clamp<std::size_t>(SamplesIn(kNoiseWindowMs, rate), 1, signal.size());
  if (signal.empty()) return 0;
  // A sliding sum of squares; each window's own sum is taken afresh every
  // window length so that rounding cannot build up over a long signal.
  double sum = 0;
  for (std::size_t i = 0; i < window; ++i) sum += static_cast<double>(signal[i]) * signal[i];
  double quietest = sum;
  for (std::size_t end = window; end < signal.size(); ++end) {
    const std::size_t begin = end + 1 - window;
    // With a window of 800 samples (100 ms at 8000 Hz) the fresh sums come at begin 800, 1600 and
    // so on.
    if (begin % window == 0) {
      sum = 0;
      for (std::size_t i = begin; i <= end; ++i) sum += static_cast<double>(signal[i]) * signal[i];
    } else {
      // Takes in the newest sample and drops the one just before the window.
      sum +=
          static_cast<double>(signal[end]) * signal[end] - static_cast<double>(signal[begin - 1]) * signal[begin - 1];
    }
    // Rounding in the subtraction can leave a sum just below 0, and std::sqrt would make that a
    // NaN.
    quietest = std::min(quietest, std::max(sum, 0.0));
  }
  return std::sqrt(quietest / static_cast<double>(window));
}

std::optional<std::size_t> FirstAtOrAbove(std::span<const float> signal, double level) {
  const auto found = std::find_if(signal.begin(), signal.end(), [&](float x) { return std::fabs(x) >= level; });
  if (found == signal.end()) return std::nullopt;
  return static_cast<std::size_t>(found - signal.begin());
}

std::optional<std::size_t> LastAtOrAbove(std::span<const float> signal, double level) {
  const auto found = std::find_if(signal.rbegin(), signal.rend(), [&](float x) { return std::fabs(x) >= level; });
  if (found == signal.rend()) return std::nullopt;
  // found counts from the end: with five samples and the last match at index 3, rend() - found is
  // 4, and one less is the index.
  return static_cast<std::size_t>(signal.rend() - found) - 1;
}

std::span<const float> Head(std::span<const float> signal, double ms, std::uint32_t rate) {
  return signal.first(std::min(signal.size(), SamplesIn(ms, rate)));
}

std::span<const float> Tail(std::span<const float> signal, double ms, std::uint32_t rate) {
  return signal.last(std::min(signal.size(), SamplesIn(ms, rate)));
}

double Seconds(std::size_t samples, std::uint32_t rate) { return rate == 0 ? 0 : static_cast<double>(samples) / rate; }

std::size_t SamplesIn(double ms, std::uint32_t rate) {
  // Rounds to the nearest sample, halves up: 10 ms at 22050 Hz is 220.5, so 221. A negative ms
  // counts as 0.
  return static_cast<std::size_t>(std::llround(std::max(0.0, ms) * rate / 1000.0));
}

}  // namespace tamberlo::measure
