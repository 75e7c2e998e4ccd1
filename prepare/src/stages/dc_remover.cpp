/*
 * Filters each block in place, carrying the last input and output into the next call, so one
 * instance serves one signal whose blocks arrive in order.
 */
#include "dc_remover.h"

#include <algorithm>
#include <numbers>
#include <numeric>

namespace tamberlo::prepare::stages {

DcRemover::DcRemover(std::uint32_t rate)
    : rate_(rate), pole_(1.0 / (1.0 + 2 * std::numbers::pi * kDcCutoffHz / rate)) {}

void DcRemover::Process(std::span<float> block) {
  if (block.empty()) return;
  if (!started_) {
    // At 44100 Hz this is 2205 samples, or the whole first block if shorter; the early return for
    // empty blocks keeps the clamp's bounds valid.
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

}  // namespace tamberlo::prepare::stages
