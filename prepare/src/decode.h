#pragma once

// Decoding: a recording read in blocks, mixed to mono (or one channel
// taken), its offset removed and resampled to the output rate, with what
// the user should know about the input itself.

#include <sndfile.h>

#include <string>
#include <vector>

#include "sound_file.h"
#include "stages.h"
#include "tamberlo/prepare.h"

namespace tamberlo::prepare {

struct Decoded {
  std::vector<float> signal;  // mono at the output rate
  double peak = 0;            // of the loudest channel taken, before resampling
  double mixPeak = 0;         // of the mono signal before resampling
  sf_count_t framesRead = 0;
  // Where the input was digital silence, in samples of the signal.
  std::vector<stages::Stretch> silence;
  // A length its header does not give, channels that cancel in the mix,
  // nothing to convert.
  std::vector<std::string> warnings;
};

// Throws EPrepareError when the recording is cut short or damaged, lacks
// the channel asked for, or passes what one recording may hold.
Decoded Decode(const OpenedSound& sound, const Options& options);

// The recording at its own rate as Decode reads it, before any stage:
// refused as Decode refuses it, and once it passes what one recording may
// hold at the output rate.
std::vector<float> ReadSourceSignal(const OpenedSound& sound, const Options& options);

// A WAV whose data chunk claims more than the file holds has lost its end:
// refused, as the pack refuses it, rather than prepared shorter.
void RefuseCutWav(const OpenedSound& sound);

}  // namespace tamberlo::prepare
