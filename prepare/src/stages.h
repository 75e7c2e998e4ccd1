#pragma once

// The stages a recording passes through, as levels from -1 to 1, each in a
// file of its own and small enough to test on a hand-made signal: the
// offset removed and digital silence found as it is read; trimmed, brought
// to its level and limited at the output rate; faded and rounded to 8 bits.

#include <cstdint>
#include <span>
#include <vector>

#include "stages/dc_remover.h"
#include "stages/digital_silence.h"
#include "stages/fade.h"
#include "stages/peak_limiter.h"
#include "stages/quantise.h"
#include "stages/trim.h"
#include "tamberlo/levels.h"
#include "tamberlo/loudness.h"

namespace tamberlo::prepare::stages {

// Levels and loudness are measured as every report measures them.
using measure::FromDb;
using measure::Loudness;
using measure::Peak;
using measure::ToDb;

// The factor that scales a signal by gain dB.
inline float Factor(double gainDb) { return static_cast<float>(FromDb(gainDb)); }

// Scales the signal by gain dB.
inline void Amplify(std::span<float> signal, double gainDb) {
  const float gain = Factor(gainDb);
  for (float& x : signal) x *= gain;
}

// The 8-bit samples as levels again, for measuring what the device plays.
inline std::vector<float> Levels(std::span<const std::uint8_t> samples) { return measure::DeviceLevels(samples); }

}  // namespace tamberlo::prepare::stages
