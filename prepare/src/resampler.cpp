#include "resampler.h"

#include <algorithm>
#include <cmath>

#include "messages.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prepare.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo::prepare {
namespace {

constexpr std::size_t kChunkFrames = kReadBlockFrames * 4;  // made at a time
constexpr double kReservedBeyondExpected = 64;              // the resampler's rounding at either end

}  // namespace

Resampler::Resampler(int inputRate, std::uint32_t outputRate, std::uint64_t expectedFrames, const std::string& label)
    : rate_(outputRate), label_(label), chunk_(kChunkFrames) {
  soxr_error_t error = nullptr;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  resampler_.reset(soxr_create(inputRate, outputRate, 1, &error, nullptr, &quality, nullptr));
  if (!resampler_) throw EPrepareError("Cannot resample recording " + Quoted(label) + ": " + error);
  const double expected =
      std::ceil(static_cast<double>(expectedFrames) * outputRate / inputRate) + kReservedBeyondExpected;
  output_.reserve(static_cast<std::size_t>(std::clamp(expected, 0.0, static_cast<double>(kMaxRecordingData))));
}

std::vector<float> Resampler::Finish() {
  Process(nullptr, 0);
  return std::move(output_);
}

void Resampler::Process(const float* in, std::size_t count) {
  while (true) {
    std::size_t done = 0;
    std::size_t made = 0;
    if (const soxr_error_t e = soxr_process(resampler_.get(), in, count, &done, chunk_.data(), chunk_.size(), &made)) {
      throw EPrepareError("Cannot resample recording " + Quoted(label_) + ": " + e);
    }
    if (output_.size() + made > kMaxRecordingData) {
      throw EPrepareError(RecordingName(label_) + " is too long: at " + std::to_string(rate_) + " Hz it passes the " +
                          std::to_string(kMaxRecordingData) + " samples one recording may hold");
    }
    output_.insert(output_.end(), chunk_.begin(), chunk_.begin() + static_cast<std::ptrdiff_t>(made));
    if (in != nullptr) {
      in += done;
      count -= done;
    }
    if (made < chunk_.size() && count == 0) break;
  }
}

}  // namespace tamberlo::prepare
