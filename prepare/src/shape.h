#pragma once

// Shaping: the mono signal at the output rate trimmed, brought to its
// level, faded and rounded to the device's 8 bits, each step saying what
// it did and what the user should know of it.

#include <cstdint>
#include <string>
#include <vector>

#include "stages.h"
#include "tamberlo/prepare.h"

namespace tamberlo::prepare {

struct Shaped {
  stages::Trimmed trimmed;
  // Of the mono signal at the output rate, before its level changes.
  double loudnessBeforeLufs = 0;
  double gainDb = 0;  // that brought it to the loudness asked for
  stages::Limited limited;
  std::vector<std::string> warnings;  // trimmed to nothing, say
};

// Trimming, loudness and the peak ceiling: what changes the signal's
// extent and level. label names the recording in warnings.
Shaped Shape(std::vector<float>& signal, const Options& options, const std::string& label);

struct Rounded {
  std::size_t fadeSamples = 0;  // each way
  stages::Quantised quantised;
  double peakAfterDbfs = 0;  // of what the device plays
  double loudnessAfterLufs = 0;
  std::vector<std::string> warnings;  // it came out as pure silence, say
};

// Keeps the input's digital silence (silence, from offset on), fades in
// and out, rounds to 8 bits and measures what the device plays.
Rounded Round(std::vector<float>& signal, std::span<const stages::Stretch> silence, std::size_t offset,
              const Options& options, const std::string& label);

}  // namespace tamberlo::prepare
