#include "resampler.h"

#include <utility>

#include "messages.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prepare.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo::prepare {
namespace {

constexpr std::size_t kChunkFrames = kReadBlockFrames;  // made at a time

// The last resampler a thread finished with, kept for the next of the same
// rates (most recordings of a folder share theirs): designing its filter
// costs as much as resampling a short prompt. Cleared, it starts afresh.
struct Kept {
  int inputRate = 0;
  std::uint32_t outputRate = 0;
  soxr_t resampler = nullptr;
  ~Kept() { soxr_delete(resampler); }
};
thread_local Kept t_kept;

}  // namespace

Resampler::Resampler(int inputRate, std::uint32_t outputRate, const std::string& label, Sink sink)
    : inputRate_(inputRate), rate_(outputRate), label_(label), sink_(std::move(sink)), chunk_(kChunkFrames) {
  if (t_kept.resampler != nullptr && t_kept.inputRate == inputRate && t_kept.outputRate == outputRate &&
      soxr_clear(t_kept.resampler) == nullptr) {
    resampler_.reset(std::exchange(t_kept.resampler, nullptr));
    return;
  }
  soxr_error_t error = nullptr;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  resampler_.reset(soxr_create(inputRate, outputRate, 1, &error, nullptr, &quality, nullptr));
  if (!resampler_) throw EPrepareError("Cannot resample recording " + Quoted(label) + ": " + error);
}

Resampler::~Resampler() {
  soxr_delete(std::exchange(t_kept.resampler, resampler_.release()));
  t_kept.inputRate = inputRate_;
  t_kept.outputRate = rate_;
}

void Resampler::Process(const float* in, std::size_t count) {
  while (true) {
    std::size_t done = 0;
    std::size_t made = 0;
    if (const soxr_error_t e = soxr_process(resampler_.get(), in, count, &done, chunk_.data(), chunk_.size(), &made)) {
      throw EPrepareError("Cannot resample recording " + Quoted(label_) + ": " + e);
    }
    made_ += made;
    if (made_ > kMaxRecordingData) {
      throw EPrepareError(RecordingName(label_) + " is too long: at " + std::to_string(rate_) + " Hz it passes the " +
                          std::to_string(kMaxRecordingData) + " samples one recording may hold");
    }
    if (made > 0) sink_(std::span<const float>(chunk_.data(), made));
    if (in != nullptr) {
      in += done;
      count -= done;
    }
    if (made < chunk_.size() && count == 0) break;
  }
}

}  // namespace tamberlo::prepare
