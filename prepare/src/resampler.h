#pragma once

// The resampler into the output rate (libsoxr at high quality), handing on
// what it makes as it makes it and refusing a recording as soon as it
// passes what one recording may hold.

#include <soxr.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tamberlo::prepare {

class Resampler {
 public:
  using Sink = std::function<void(std::span<const float>)>;

  // label names the recording in messages; sink hears every block made.
  Resampler(int inputRate, std::uint32_t outputRate, const std::string& label, Sink sink);

  void Feed(std::span<const float> in) { Process(in.data(), in.size()); }
  // Hands on what the resampler still holds.
  void Finish() { Process(nullptr, 0); }
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

 private:
  struct Deleter {
    void operator()(soxr_t r) const { soxr_delete(r); }
  };

  // in == nullptr flushes what the resampler still holds.
  void Process(const float* in, std::size_t count);

  int inputRate_;
  std::uint32_t rate_;
  const std::string& label_;
  Sink sink_;
  std::unique_ptr<soxr, Deleter> resampler_;
  std::vector<float> chunk_;
  std::uint64_t made_ = 0;
};

}  // namespace tamberlo::prepare
