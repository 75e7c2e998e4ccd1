/*
 * Scans a signal for its first and last loud samples, then turns their positions and a margin into
 * counts to cut from each end.
 */
#include "trim.h"

#include <algorithm>
#include <cmath>

#include "tamberlo/levels.h"

namespace tamberlo::prepare::stages {

TrimFinder::TrimFinder(double thresholdDbfs) : threshold_(measure::FromDb(thresholdDbfs)) {}

void TrimFinder::Process(std::span<const float> block) {
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (std::fabs(block[i]) < threshold_) continue;
    if (afterLast_ == 0) first_ = position_ + i;
    afterLast_ = position_ + i + 1;
  }
  position_ += block.size();
}

Trimmed TrimFinder::Cuts(double marginMs, std::uint32_t rate) const {
  // Counted on one side only, so that the two cuts together never exceed the signal.
  if (afterLast_ == 0) return {position_, 0};
  const auto margin = static_cast<std::size_t>(marginMs * rate / 1000.0);
  // Capped because the unsigned subtraction would wrap: a margin of 80 with first_ at 50 gives
  // begin 0.
  const std::size_t begin = first_ - std::min(margin, first_);
  const std::size_t end = afterLast_ + std::min(margin, position_ - afterLast_);
  return {begin, position_ - end};
}

Trimmed Trim(std::vector<float>& signal, double thresholdDbfs, double marginMs, std::uint32_t rate) {
  TrimFinder finder(thresholdDbfs);
  finder.Process(signal);
  const Trimmed trimmed = finder.Cuts(marginMs, rate);
  // The tail goes first, so that erasing the front has fewer samples to move.
  signal.erase(signal.end() - static_cast<std::ptrdiff_t>(trimmed.cutAfter), signal.end());
  signal.erase(signal.begin(), signal.begin() + static_cast<std::ptrdiff_t>(trimmed.cutBefore));
  return trimmed;
}

}  // namespace tamberlo::prepare::stages
