#pragma once

// Integrated loudness (EBU R128) through libebur128, fed block by block.

#include <cstdint>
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

}  // namespace tamberlo::measure
