#pragma once

// Integrated loudness (EBU R128) through libebur128, fed block by block.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tamberlo::measure {

// The loudness filters are defined from this rate up; a signal at a lower
// rate is measured on a copy brought up to it, which holds the same sound.
inline constexpr std::uint32_t kLoudnessMeasuringRate = 8000;
// Integrated loudness is made of gating blocks this long.
inline constexpr double kLoudnessBlockMs = 400.0;

// The integrated loudness of a mono signal in LUFS; a signal too short for
// one block is measured as one block over its whole length. -inf for
// silence and for nothing at all.
double Loudness(std::span<const float> signal, std::uint32_t rate);

// Whether a signal of frames at rate is surely longer than one block,
// whatever rounding its copy at kLoudnessMeasuringRate takes: what
// LoudnessMeter measures.
bool LongerThanABlock(std::size_t frames, std::uint32_t rate);

// The integrated loudness of a mono signal fed block by block, as Loudness
// measures it whole, with no copy of it: for a signal LongerThanABlock (one
// shorter is measured as one block over its whole length, which needs its
// length first). A signal below kLoudnessMeasuringRate is brought up to it
// on the way in.
class LoudnessMeter {
 public:
  explicit LoudnessMeter(std::uint32_t rate);
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  void Add(std::span<const float> block);
  // In LUFS, once every block is added; -inf for silence.
  double Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tamberlo::measure
