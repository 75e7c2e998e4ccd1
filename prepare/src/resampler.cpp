#include "resampler.h"

#include <mutex>
#include <utility>
#include <vector>

#include "messages.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prepare.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo::prepare {
namespace {

constexpr std::size_t kChunkFrames = kReadBlockFrames;  // made at a time

// Resamplers finished with, kept for the next of the same rates (most
// recordings of a folder share theirs): designing its filter costs as much
// as resampling a short prompt. Cleared, one starts afresh. Shared by every
// thread rather than one a thread: MinGW's runtime frees a thread's own
// storage before the destructors of what it holds run, and a kept
// resampler deleted at a worker's end read freed memory.
class KeptResamplers {
 public:
  ~KeptResamplers() {
    for (const Kept& kept : kept_) soxr_delete(kept.resampler);
  }
  // One of these rates, cleared, or none.
  soxr_t Take(int inputRate, std::uint32_t outputRate) {
    const std::lock_guard lock(mutex_);
    for (auto at = kept_.begin(); at != kept_.end(); ++at) {
      if (at->inputRate != inputRate || at->outputRate != outputRate) continue;
      const soxr_t resampler = at->resampler;
      kept_.erase(at);
      if (soxr_clear(resampler) == nullptr) return resampler;
      soxr_delete(resampler);
      return nullptr;
    }
    return nullptr;
  }
  void Keep(int inputRate, std::uint32_t outputRate, soxr_t resampler) {
    const std::lock_guard lock(mutex_);
    if (kept_.size() == kMostKept) {
      soxr_delete(kept_.front().resampler);  // the one kept longest
      kept_.erase(kept_.begin());
    }
    kept_.push_back({inputRate, outputRate, resampler});
  }

 private:
  // As many as workers at once on most machines; more only hold memory.
  static constexpr std::size_t kMostKept = 16;
  struct Kept {
    int inputRate = 0;
    std::uint32_t outputRate = 0;
    soxr_t resampler = nullptr;
  };
  std::mutex mutex_;
  std::vector<Kept> kept_;
};

KeptResamplers& IdleResamplers() {
  static KeptResamplers kept;
  return kept;
}

}  // namespace

Resampler::Resampler(int inputRate, std::uint32_t outputRate, const std::string& label, Sink sink)
    : inputRate_(inputRate), rate_(outputRate), label_(label), sink_(std::move(sink)), chunk_(kChunkFrames) {
  if (const soxr_t kept = IdleResamplers().Take(inputRate, outputRate)) {
    resampler_.reset(kept);
    return;
  }
  soxr_error_t error = nullptr;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  resampler_.reset(soxr_create(inputRate, outputRate, 1, &error, nullptr, &quality, nullptr));
  if (!resampler_) throw EPrepareError("Cannot resample recording " + Quoted(label) + ": " + error);
}

Resampler::~Resampler() {
  if (resampler_) IdleResamplers().Keep(inputRate_, rate_, resampler_.release());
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
