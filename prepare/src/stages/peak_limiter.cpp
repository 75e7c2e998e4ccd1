#include "peak_limiter.h"

#include <algorithm>
#include <cmath>

#include "tamberlo/levels.h"

namespace tamberlo::prepare::stages {

PeakLimiter::PeakLimiter(double ceiling, std::uint32_t rate, std::size_t length)
    : ceiling_(ceiling),
      radius_(static_cast<std::size_t>(std::max(1.0, kLimiterWindowMs * rate / 1000.0))),
      half_(radius_ / 2),
      length_(length),
      // Every sample still in reach: the spreading's window each way and
      // the smoothing's behind it.
      samples_(2 * radius_ + 4),
      needed_(2 * radius_ + 4),
      spreads_(2 * radius_ + 4) {}

void PeakLimiter::Process(std::span<const float> in, std::vector<float>& out) {
  for (const float x : in) {
    const double magnitude = std::fabs(x);
    At(samples_, received_) = x;
    At(needed_, received_) = magnitude > ceiling_ ? static_cast<float>(ceiling_ / magnitude) : 1.0f;
    ++received_;
    // A sample's spread gain needs the needed gains radius_ ahead, its
    // smoothed one the spread gains half_ ahead (as far as there are).
    const bool all = received_ == length_;
    while (spread_ < length_ && (spread_ + radius_ < received_ || all)) Spread(spread_++);
    while (emitted_ < length_ && (emitted_ + half_ < spread_ || spread_ == length_)) Emit(emitted_++, out);
  }
}

void PeakLimiter::Spread(std::size_t j) {
  for (; next_ < length_ && next_ <= j + radius_; ++next_) {
    while (!window_.empty() && At(needed_, window_.back()) >= At(needed_, next_)) window_.pop_back();
    window_.push_back(next_);
  }
  while (window_.front() + radius_ < j) window_.pop_front();
  At(spreads_, j) = At(needed_, window_.front());
}

void PeakLimiter::Emit(std::size_t i, std::vector<float>& out) {
  for (; high_ < length_ && high_ <= i + half_; ++high_, ++count_) sum_ += At(spreads_, high_);
  for (; low_ + half_ < i; ++low_, --count_) sum_ -= At(spreads_, low_);
  // The average cannot pass the gain the sample needs: every spread gain it
  // takes is a minimum over a window that holds the sample. The min only
  // holds off rounding.
  const float gain = std::min(static_cast<float>(sum_ / static_cast<double>(count_)), At(needed_, i));
  out.push_back(At(samples_, i) * gain);
  if (gain < 1.0f) {
    ++limited_.samples;
    limited_.deepestDb = std::min(limited_.deepestDb, measure::ToDb(gain));
  }
}

Limited LimitPeaks(std::vector<float>& signal, double ceiling, std::uint32_t rate) {
  PeakLimiter limiter(ceiling, rate, signal.size());
  std::vector<float> out;
  out.reserve(signal.size());
  limiter.Process(signal, out);
  signal = std::move(out);
  return limiter.Result();
}

}  // namespace tamberlo::prepare::stages
