#pragma once

// The resampler into the output rate (libsoxr at high quality), collecting
// what it makes and refusing a recording as soon as it passes what one
// recording may hold.

#include <soxr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tamberlo::prepare {

class Resampler {
 public:
  // expectedFrames (0 when unknown) lets the output be reserved once.
  Resampler(int inputRate, std::uint32_t outputRate, std::uint64_t expectedFrames, const std::string& label);

  void Feed(const float* in, std::size_t count) { Process(in, count); }
  // Takes what the resampler still holds, and the whole output.
  std::vector<float> Finish();

 private:
  struct Deleter {
    void operator()(soxr_t r) const { soxr_delete(r); }
  };

  // in == nullptr flushes what the resampler still holds.
  void Process(const float* in, std::size_t count);

  std::uint32_t rate_;
  const std::string& label_;
  std::unique_ptr<soxr, Deleter> resampler_;
  std::vector<float> chunk_;
  std::vector<float> output_;
};

}  // namespace tamberlo::prepare
