#include "digital_silence.h"

#include <algorithm>
#include <cmath>

namespace tamberlo::prepare::stages {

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

void SilenceKeeper::Process(std::span<float> block, std::size_t at) {
  const std::size_t end = at + block.size();
  while (next_ < runs_.size() && runs_[next_].end <= at) ++next_;
  for (std::size_t r = next_; r < runs_.size() && runs_[r].begin < end; ++r) {
    const std::size_t from = std::max(runs_[r].begin, at) - at;
    const std::size_t to = std::min(runs_[r].end, end) - at;
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(from), block.begin() + static_cast<std::ptrdiff_t>(to), 0.0f);
  }
}

void KeepDigitalSilence(std::span<float> signal, std::span<const Stretch> runs, std::size_t offset) {
  SilenceKeeper(runs).Process(signal, offset);
}

}  // namespace tamberlo::prepare::stages
