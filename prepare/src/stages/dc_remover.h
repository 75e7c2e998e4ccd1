#pragma once

// The recording's steady offset removed before anything else sees it.

#include <cstdint>
#include <span>

namespace tamberlo::prepare::stages {

// Far below the lowest voice (about 80 Hz): what lies under it is a
// microphone's offset and its drift, which hide silence from trimming and
// turn the fades into steps.
inline constexpr double kDcCutoffHz = 20.0;

// Removes a steady offset with a first-order high-pass at kDcCutoffHz,
// block by block, started as if the signal had always been at the mean of
// its first 1 / kDcCutoffHz seconds (as far as the first block goes), so
// that an offset from the start leaves no transient behind.
class DcRemover {
 public:
  explicit DcRemover(std::uint32_t rate);
  void Process(std::span<float> block);

 private:
  std::uint32_t rate_;
  double pole_;
  bool started_ = false;
  double previousIn_ = 0;
  double previousOut_ = 0;
};

}  // namespace tamberlo::prepare::stages
