#pragma once

// Shaping: the mono signal at the output rate trimmed, brought to its
// level, limited, faded and rounded to the device's 8 bits, each step
// saying what it did and what the user should know of it. The signal is
// read block by block, never held whole.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode.h"
#include "stages.h"
#include "tamberlo/prepare.h"

namespace tamberlo::prepare {

struct Shaped {
  stages::Trimmed trimmed;
  std::size_t begin = 0;  // the part of the signal kept
  std::size_t end = 0;
  // Of the part kept, before its level changes.
  double loudnessBeforeLufs = 0;
  std::optional<double> gainDb;       // that brings it to the loudness asked for
  std::vector<std::string> warnings;  // trimmed to nothing, say
};

// The loudness of a whole signal too long to be held, measured as the
// first reading goes by, so that it need not be decoded again for it.
class LoudnessAlongTheWay {
 public:
  explicit LoudnessAlongTheWay(std::uint32_t rate) : rate_(rate) {}
  // Starts measuring with what was held when it was let go.
  void LetGo(std::span<const float> held);
  // Every block, measured once measuring has started.
  void Add(std::span<const float> block);
  // Once the first reading is over; nothing when the signal was held
  // (and is measured from memory).
  std::optional<double> Finish();

 private:
  std::uint32_t rate_;
  std::optional<measure::LoudnessMeter> meter_;
};

// What trimming keeps of the signal (trim saw it go by; none: no trimming)
// and how loud it is (untrimmed, it may have been measured on the way:
// measured). label names the recording in warnings.
Shaped Shape(const MonoSignal& signal, std::size_t length, const std::optional<stages::TrimFinder>& trim,
             std::optional<double> measured, const Options& options, const std::string& label);

struct Rounded {
  stages::Limited limited;
  std::size_t fadeSamples = 0;        // each way
  std::vector<std::uint8_t> samples;  // 8-bit unsigned, 128 the zero level
  std::uint64_t clipped = 0;
  double peakAfterDbfs = 0;  // of what the device plays
  double loudnessAfterLufs = 0;
  std::vector<std::string> warnings;  // it came out as pure silence, say
};

// The part shaped keeps, read once more: brought to its level, limited,
// its digital silence kept (silence, in samples of the whole signal),
// faded, rounded to 8 bits (into Rounded::samples, or to sink when one is
// given); and what the device plays measured.
Rounded Round(const MonoSignal& signal, const Shaped& shaped, std::span<const stages::Stretch> silence,
              const Options& options, const std::string& label, const SampleSink* sink = nullptr);

}  // namespace tamberlo::prepare
