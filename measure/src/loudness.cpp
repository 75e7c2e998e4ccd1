#include "tamberlo/loudness.h"

#include <ebur128.h>
#include <soxr.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace tamberlo::measure {
namespace {

constexpr std::size_t kFeedFrames = 4096;  // frames handed to the meter at a time

struct MeterDeleter {
  void operator()(ebur128_state* s) const { ebur128_destroy(&s); }
};
using Meter = std::unique_ptr<ebur128_state, MeterDeleter>;

double MinusInfinity() { return -std::numeric_limits<double>::infinity(); }

double Measured(std::span<const float> signal, std::uint32_t rate) {
  const double ms = 1000.0 * static_cast<double>(signal.size()) / rate;
  const bool shorterThanABlock = ms < kLoudnessBlockMs;
  Meter meter(ebur128_init(1, rate, shorterThanABlock ? EBUR128_MODE_M : EBUR128_MODE_I));
  if (!meter) return MinusInfinity();
  const auto window = static_cast<unsigned long>(std::ceil(ms));
  if (shorterThanABlock) {
    const int set = ebur128_set_max_window(meter.get(), window);
    if (set != EBUR128_SUCCESS && set != EBUR128_ERROR_NO_CHANGE) return MinusInfinity();
  }
  for (std::size_t at = 0; at < signal.size(); at += kFeedFrames) {
    const std::span<const float> block = signal.subspan(at, std::min(kFeedFrames, signal.size() - at));
    if (ebur128_add_frames_float(meter.get(), block.data(), block.size()) != EBUR128_SUCCESS) return MinusInfinity();
  }
  double loudness = MinusInfinity();
  const int status = shorterThanABlock ? ebur128_loudness_window(meter.get(), window, &loudness)
                                       : ebur128_loudness_global(meter.get(), &loudness);
  if (status != EBUR128_SUCCESS || !std::isfinite(loudness)) return MinusInfinity();
  return loudness;
}

}  // namespace

double Loudness(std::span<const float> signal, std::uint32_t rate) {
  // Silence measures as -inf (no gating block has any energy).
  if (signal.empty() || rate == 0) return MinusInfinity();
  if (rate >= kLoudnessMeasuringRate) return Measured(signal, rate);
  std::vector<float> copy(
      static_cast<std::size_t>(std::ceil(static_cast<double>(signal.size()) * kLoudnessMeasuringRate / rate)));
  std::size_t made = 0;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  if (soxr_oneshot(rate, kLoudnessMeasuringRate, 1, signal.data(), signal.size(), nullptr, copy.data(), copy.size(),
                   &made, nullptr, &quality, nullptr) != nullptr) {
    return MinusInfinity();
  }
  copy.resize(made);
  return Measured(copy, kLoudnessMeasuringRate);
}

}  // namespace tamberlo::measure
