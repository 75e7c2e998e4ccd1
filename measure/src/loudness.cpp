/*
 * Feeds a signal to libebur128 and reports a failing status as -inf, the same as silence. Loudness
 * sends a signal of a block or more through LoudnessMeter and a shorter one, resampled whole if
 * its rate is low, through Measured. LoudnessMeter keeps its work in State: Add passes blocks to
 * the meter, by way of soxr below the measuring rate, and Finish drains soxr before asking for the
 * result. Once a step has failed, later blocks are ignored.
 */
#include "tamberlo/loudness.h"

#include <ebur128.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
  // Integrated loudness needs a whole gating block, so a shorter signal is measured over one
  // window of its own length. A resampled copy can still be exactly a block: 1600 frames at 4000
  // Hz become up to 3200 at 8000 Hz, which is 400 ms.
  Meter meter(ebur128_init(1, rate, shorterThanABlock ? EBUR128_MODE_M : EBUR128_MODE_I));
  if (!meter) return MinusInfinity();
  // Rounded up so that the window takes in the first samples too: 1001 frames at 8000 Hz are
  // 125.125 ms, and 126 ms holds 1008.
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

struct LoudnessMeter::State {
  struct MeterCloser {
    void operator()(ebur128_state* s) const { ebur128_destroy(&s); }
  };
  struct ResamplerCloser {
    void operator()(soxr_t r) const { soxr_delete(r); }
  };
  std::unique_ptr<ebur128_state, MeterCloser> meter;
  std::unique_ptr<soxr, ResamplerCloser> resampler;  // up to the measuring rate, when below it
  std::vector<float> chunk;
  std::uint64_t framesIn = 0;
  std::uint64_t framesMeasured = 0;
  std::uint32_t rate = 0;
  bool failed = false;

  void Measure(const float* frames, std::size_t count) {
    if (failed || count == 0) return;
    failed = ebur128_add_frames_float(meter.get(), frames, count) != EBUR128_SUCCESS;
    framesMeasured += count;
  }
  // in == nullptr takes what the resampler still holds, no more than a
  // copy of the whole signal would hold.
  void Resample(const float* in, std::size_t count) {
    // For 4000 frames at 4000 Hz the limit is 8000; with 7900 already measured, the drain adds at
    // most 100 and drops the rest of what soxr gives.
    const std::uint64_t most =
        in != nullptr
            ? UINT64_MAX
            : static_cast<std::uint64_t>(std::ceil(static_cast<double>(framesIn) * kLoudnessMeasuringRate / rate));
    while (!failed) {
      std::size_t done = 0;
      std::size_t made = 0;
      if (soxr_process(resampler.get(), in, count, &done, chunk.data(), chunk.size(), &made) != nullptr) {
        failed = true;
        return;
      }
      Measure(chunk.data(),
              static_cast<std::size_t>(std::min<std::uint64_t>(made, most - std::min(most, framesMeasured))));
      if (in != nullptr) {
        in += done;
        count -= done;
      }
      // A full chunk may mean more output is waiting, so the loop goes on until the input is used
      // up and a chunk comes back partly filled.
      if (made < chunk.size() && count == 0) return;
    }
  }
};

LoudnessMeter::LoudnessMeter(std::uint32_t rate) : state_(std::make_unique<State>()) {
  state_->rate = rate;
  state_->meter.reset(ebur128_init(1, std::max(rate, kLoudnessMeasuringRate), EBUR128_MODE_I));
  // A rate of 0 ends here as a failure, before it can reach soxr or the division in Resample.
  state_->failed = !state_->meter || rate == 0;
  if (state_->failed || rate >= kLoudnessMeasuringRate) return;
  soxr_error_t error = nullptr;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  state_->resampler.reset(soxr_create(rate, kLoudnessMeasuringRate, 1, &error, nullptr, &quality, nullptr));
  state_->failed = !state_->resampler;
  state_->chunk.resize(kFeedFrames);
}

// Defined here because deleting state_ needs the whole of State, which the header only declares.
LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::Add(std::span<const float> block) {
  state_->framesIn += block.size();
  if (state_->resampler) {
    state_->Resample(block.data(), block.size());
  } else {
    state_->Measure(block.data(), block.size());
  }
}

double LoudnessMeter::Finish() {
  // The resampler holds back the newest samples; without this the end of the signal would go
  // unmeasured. It also ends soxr's input, so no Add may follow.
  if (state_->resampler) state_->Resample(nullptr, 0);
  double loudness = MinusInfinity();
  if (state_->failed || ebur128_loudness_global(state_->meter.get(), &loudness) != EBUR128_SUCCESS ||
      !std::isfinite(loudness)) {
    return MinusInfinity();
  }
  return loudness;
}

bool LongerThanABlock(std::size_t frames, std::uint32_t rate) {
  if (rate == 0) return false;
  // This is 3200 frames. At 4000 Hz, 1600 frames give 3200 - 1, too few to be sure, and 1601 give
  // 3202 - 1, which is enough.
  const double blockFrames = kLoudnessBlockMs * kLoudnessMeasuringRate / 1000.0;
  if (rate >= kLoudnessMeasuringRate) return 1000.0 * static_cast<double>(frames) / rate >= kLoudnessBlockMs;
  // The copy holds the frames brought up to the measuring rate, rounded up,
  // or one fewer.
  return std::ceil(static_cast<double>(frames) * kLoudnessMeasuringRate / rate) - 1 >= blockFrames;
}

double Loudness(std::span<const float> signal, std::uint32_t rate) {
  // Silence measures as -inf (no gating block has any energy).
  if (signal.empty() || rate == 0) return MinusInfinity();
  if (LongerThanABlock(signal.size(), rate)) {
    LoudnessMeter meter(rate);
    meter.Add(signal);
    return meter.Finish();
  }
  if (rate >= kLoudnessMeasuringRate) return Measured(signal, rate);
  std::vector<float> copy(
      static_cast<std::size_t>(std::ceil(static_cast<double>(signal.size()) * kLoudnessMeasuringRate / rate)));
  std::size_t made = 0;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  if (soxr_oneshot(rate, kLoudnessMeasuringRate, 1, signal.data(), signal.size(), nullptr, copy.data(), copy.size(),
                   &made, nullptr, &quality, nullptr) != nullptr) {
    return MinusInfinity();
  }
  // soxr may make fewer frames than the copy has room for; the zeros left over would count as
  // silence and lower the result.
  copy.resize(made);
  return Measured(copy, kLoudnessMeasuringRate);
}

}  // namespace tamberlo::measure
