#include "stages.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>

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

DcRemover::DcRemover(std::uint32_t rate)
    : rate_(rate), pole_(1.0 / (1.0 + 2 * std::numbers::pi * kDcCutoffHz / rate)) {}

void DcRemover::Process(std::span<float> block) {
  if (block.empty()) return;
  if (!started_) {
    const std::size_t settle = std::clamp<std::size_t>(static_cast<std::size_t>(rate_ / kDcCutoffHz), 1, block.size());
    const auto head = block.begin() + static_cast<std::ptrdiff_t>(settle);
    previousIn_ = std::accumulate(block.begin(), head, 0.0) / static_cast<double>(settle);
    started_ = true;
  }
  for (float& x : block) {
    const double in = x;
    // Unity gain at the Nyquist frequency, -3 dB near kDcCutoffHz.
    previousOut_ = (1 + pole_) / 2 * (in - previousIn_) + pole_ * previousOut_;
    previousIn_ = in;
    x = static_cast<float>(previousOut_);
  }
}

SilenceFinder::SilenceFinder(std::uint32_t rate)
    : shortest_(std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(kDigitalSilenceMs * rate / 1000.0)))) {}

namespace {

// The first sample from i on that is (or is not) zero; block.size() when
// none is. Whole stretches are tested at once, which the compiler turns
// into vector instructions.
template <bool kZero>
std::size_t FirstWhere(std::span<const float> block, std::size_t i) {
  constexpr std::size_t kStretch = 16;
  for (; i + kStretch <= block.size(); i += kStretch) {
    bool found = false;
    for (std::size_t k = 0; k < kStretch; ++k) found |= (block[i + k] == 0.0f) == kZero;
    if (found) break;
  }
  while (i < block.size() && (block[i] == 0.0f) != kZero) ++i;
  return i;
}

}  // namespace

void SilenceFinder::Process(std::span<const float> block) {
  std::size_t i = 0;
  while (i < block.size()) {
    if (zerosSince_ == position_ + i) {
      // After a sound sample: the next zero begins a run.
      i = FirstWhere<true>(block, i);
      zerosSince_ = position_ + i;
      if (i == block.size()) break;
    }
    const std::size_t sound = FirstWhere<false>(block, i);
    if (sound == block.size()) break;
    if (position_ + sound - zerosSince_ >= shortest_) runs_.push_back({zerosSince_, position_ + sound});
    zerosSince_ = position_ + sound + 1;
    i = sound + 1;
  }
  position_ += block.size();
}

std::vector<Stretch> SilenceFinder::Finish() {
  if (position_ - zerosSince_ >= shortest_) runs_.push_back({zerosSince_, position_});
  zerosSince_ = position_;
  return std::move(runs_);
}

std::vector<Stretch> AtRate(std::span<const Stretch> runs, std::uint32_t inputRate, std::uint32_t outputRate) {
  std::vector<Stretch> at;
  for (const Stretch& run : runs) {
    // From the first output instant at or after the run's first sample to
    // the last at or before its last one.
    const std::uint64_t begin = (static_cast<std::uint64_t>(run.begin) * outputRate + inputRate - 1) / inputRate;
    const std::uint64_t end = static_cast<std::uint64_t>(run.end - 1) * outputRate / inputRate + 1;
    if (begin < end) at.push_back({static_cast<std::size_t>(begin), static_cast<std::size_t>(end)});
  }
  return at;
}

void KeepDigitalSilence(std::span<float> signal, std::span<const Stretch> runs, std::size_t offset) {
  for (const Stretch& run : runs) {
    const std::size_t begin = std::clamp(run.begin, offset, offset + signal.size()) - offset;
    const std::size_t end = std::clamp(run.end, offset, offset + signal.size()) - offset;
    std::fill(signal.begin() + static_cast<std::ptrdiff_t>(begin), signal.begin() + static_cast<std::ptrdiff_t>(end),
              0.0f);
  }
}

Trimmed Trim(std::vector<float>& signal, double thresholdDbfs, double marginMs, std::uint32_t rate) {
  const double threshold = FromDb(thresholdDbfs);
  const auto loud = [&](float x) { return std::fabs(x) >= threshold; };
  const auto first = std::find_if(signal.begin(), signal.end(), loud);
  if (first == signal.end()) {
    const Trimmed all{signal.size(), 0};
    signal.clear();
    return all;
  }
  const auto last = std::find_if(signal.rbegin(), signal.rend(), loud).base();
  const auto margin = static_cast<std::ptrdiff_t>(marginMs * rate / 1000.0);
  const auto begin = first - std::min(margin, first - signal.begin());
  const auto end = last + std::min(margin, signal.end() - last);
  const Trimmed trimmed{static_cast<std::size_t>(begin - signal.begin()), static_cast<std::size_t>(signal.end() - end)};
  signal = std::vector<float>(begin, end);
  return trimmed;
}

void Amplify(std::span<float> signal, double gainDb) {
  const auto gain = static_cast<float>(FromDb(gainDb));
  for (float& x : signal) x *= gain;
}

Limited LimitPeaks(std::vector<float>& signal, double ceiling, std::uint32_t rate) {
  const std::size_t n = signal.size();
  std::vector<float> needed(n);
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    const double magnitude = std::fabs(signal[i]);
    needed[i] = magnitude > ceiling ? static_cast<float>(ceiling / magnitude) : 1.0f;
    any = any || needed[i] < 1.0f;
  }
  Limited limited;
  if (!any) return limited;
  const auto radius = static_cast<std::size_t>(std::max(1.0, kLimiterWindowMs * rate / 1000.0));
  std::vector<float> spread(n);
  std::deque<std::size_t> window;  // indices of increasing needed values: a sliding minimum
  for (std::size_t i = 0, next = 0; i < n; ++i) {
    for (; next < n && next <= i + radius; ++next) {
      while (!window.empty() && needed[window.back()] >= needed[next]) window.pop_back();
      window.push_back(next);
    }
    while (window.front() + radius < i) window.pop_front();
    spread[i] = needed[window.front()];
  }
  const std::size_t half = radius / 2;
  double sum = 0;
  std::size_t count = 0;
  std::size_t low = 0;
  std::size_t high = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (; high < n && high <= i + half; ++high, ++count) sum += spread[high];
    for (; low + half < i; ++low, --count) sum -= spread[low];
    // The average cannot pass needed[i]: every spread value it takes is a
    // minimum over a window that holds i. The min only holds off rounding.
    const float gain = std::min(static_cast<float>(sum / static_cast<double>(count)), needed[i]);
    signal[i] *= gain;
    if (gain < 1.0f) {
      ++limited.samples;
      limited.deepestDb = std::min(limited.deepestDb, ToDb(gain));
    }
  }
  return limited;
}

std::size_t Fade(std::vector<float>& signal, double fadeMs, std::uint32_t rate) {
  const auto length = static_cast<std::size_t>(std::ceil(fadeMs * rate / 1000.0));
  // Even the shortest recording gets its zero-level ends.
  const std::size_t fade = length == 0 ? 0 : std::min((signal.size() + 1) / 2, length);
  for (std::size_t i = 0; i < fade; ++i) {
    const auto gain = static_cast<float>(static_cast<double>(i) / static_cast<double>(fade));
    signal[i] *= gain;
    signal[signal.size() - 1 - i] *= gain;
  }
  return fade;
}

Quantised Quantise(std::span<const float> signal, bool dither) {
  const double silence = FromDb(kSilenceDbfs);
  Quantised out;
  out.samples.resize(signal.size());
  for (std::size_t i = 0; i < signal.size(); ++i) {
    double level = signal[i] * kStepsPerFullScale;
    // Triangular: the difference of two uniform values.
    if (dither && std::fabs(signal[i]) >= silence) level += UniformAt(2 * i) - UniformAt(2 * i + 1);
    // Full scale of a 16- or 24-bit source is a hair under 128 steps: held
    // at 127 within the rounding's own half step, not counted.
    if (level >= kHighestStep + 1.5 || level < kLowestStep - 0.5) ++out.clipped;
    const double rounded = std::clamp(std::round(level), kLowestStep, kHighestStep);
    out.samples[i] = static_cast<std::uint8_t>(static_cast<int>(rounded) + 128);
  }
  return out;
}

}  // namespace tamberlo::prepare::stages
