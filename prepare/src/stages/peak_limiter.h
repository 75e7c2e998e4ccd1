#pragma once

// The peak ceiling: gain turned down smoothly ahead of every sample that
// would pass it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace tamberlo::prepare::stages {

inline constexpr double kLimiterWindowMs = 5.0;  // how early the limiter starts turning the gain down

struct Limited {
  std::size_t samples = 0;  // turned down
  double deepestDb = 0;     // the most any sample was turned down, as a negative gain
};

// Gain reduction so that no sample passes ceiling (a level, not dB): the
// gain each sample needs, spread to its neighbours and then smoothed,
// which keeps it at or below what every sample needs. Fed block by block,
// it hands each sample on once the samples it looks ahead to are in.
class PeakLimiter {
 public:
  // length: how many samples it is given in all.
  PeakLimiter(double ceiling, std::uint32_t rate, std::size_t length);
  // Takes the next samples and appends to out those whose gain is known by
  // now; with the last of length, every one left.
  void Process(std::span<const float> in, std::vector<float>& out);
  const Limited& Result() const { return limited_; }

 private:
  float& At(std::vector<float>& ring, std::size_t i) { return ring[i % ring.size()]; }
  void Spread(std::size_t j);
  void Emit(std::size_t i, std::vector<float>& out);

  double ceiling_;
  std::size_t radius_;  // the spreading's reach each way
  std::size_t half_;    // the smoothing's
  std::size_t length_;
  std::size_t received_ = 0;
  std::size_t spread_ = 0;   // samples whose spread gain is known
  std::size_t emitted_ = 0;  // samples handed on
  std::size_t next_ = 0;     // the next sample the sliding minimum takes in
  std::size_t low_ = 0;      // the smoothing's window, low_ to high_
  std::size_t high_ = 0;
  std::size_t count_ = 0;
  double sum_ = 0;
  std::vector<float> samples_;      // rings of the samples in reach
  std::vector<float> needed_;       // the gain each needs
  std::vector<float> spreads_;      // the gain spread to its neighbours
  std::deque<std::size_t> window_;  // indices of increasing needed gains: a sliding minimum
  Limited limited_;
};

// Limits a whole signal in place.
Limited LimitPeaks(std::vector<float>& signal, double ceiling, std::uint32_t rate);

}  // namespace tamberlo::prepare::stages
