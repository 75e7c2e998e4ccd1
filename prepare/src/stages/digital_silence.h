#pragma once

// Digital silence in a recording (runs of zero samples) found before any
// filter smears it, and made exactly zero again before rounding.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tamberlo::prepare::stages {

// Samples from begin up to end.
struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const Stretch&) const = default;
};

// Shorter runs of zero samples happen within sound (at a zero crossing, in
// an 8-bit recording's quietest moments); a run this long is a pause of
// digital silence.
inline constexpr double kDigitalSilenceMs = 1.0;

// Finds the runs of digital silence (exact zeros, at least
// kDigitalSilenceMs long) in a signal read block by block.
class SilenceFinder {
 public:
  explicit SilenceFinder(std::uint32_t rate);
  void Process(std::span<const float> block);
  // The runs found, in samples from the start.
  std::vector<Stretch> Finish();

 private:
  std::size_t shortest_;
  std::size_t position_ = 0;
  std::size_t zerosSince_ = 0;  // where the zeros up to position_ began
  std::vector<Stretch> runs_;
};

// The samples at outputRate whose instants lie within the runs found at
// inputRate (the resampler keeps every instant where it was).
std::vector<Stretch> AtRate(std::span<const Stretch> runs, std::uint32_t inputRate, std::uint32_t outputRate);

// Makes the samples within the runs exactly 0 again, whatever a filter's
// tail or a resampler's ringing left there, block by block in order. Every
// later stage keeps a 0 a 0, and rounding makes it the zero level.
class SilenceKeeper {
 public:
  explicit SilenceKeeper(std::span<const Stretch> runs) : runs_(runs) {}
  // block starts at sample at of the runs' signal.
  void Process(std::span<float> block, std::size_t at);

 private:
  std::span<const Stretch> runs_;
  std::size_t next_ = 0;  // the first run that may still reach a block
};

// The same for a whole signal, which starts at offset among the runs'
// samples (what trimming took from its start).
void KeepDigitalSilence(std::span<float> signal, std::span<const Stretch> runs, std::size_t offset);

}  // namespace tamberlo::prepare::stages
