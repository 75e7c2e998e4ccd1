#pragma once

// Trimming: the leading and trailing sound below a level cut away, with a
// margin kept around what is loud enough.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tamberlo::prepare::stages {

struct Trimmed {
  std::size_t cutBefore = 0;  // samples taken from the start
  std::size_t cutAfter = 0;   // and from the end
};

// Finds, as a signal goes by block by block, the first and the last sample
// at or above a level.
class TrimFinder {
 public:
  explicit TrimFinder(double thresholdDbfs);
  void Process(std::span<const float> block);
  // What trimming cuts from the length samples seen: all but what lies
  // between the first and the last sample at or above the threshold, and
  // margin ms before and after it (as far as the signal goes); all of it
  // when none reaches the threshold.
  Trimmed Cuts(double marginMs, std::uint32_t rate) const;

 private:
  double threshold_;
  std::size_t position_ = 0;
  std::size_t first_ = 0;
  std::size_t afterLast_ = 0;  // one past the last loud sample; 0 while none is
};

// Trims a whole signal in place (see TrimFinder::Cuts). A signal that
// never reaches the threshold becomes empty.
Trimmed Trim(std::vector<float>& signal, double thresholdDbfs, double marginMs, std::uint32_t rate);

}  // namespace tamberlo::prepare::stages
