#pragma once

// The whole preparation of an opened recording: decoded, shaped, rounded.

#include <cstddef>

#include "decode.h"
#include "sound_file.h"
#include "tamberlo/prepare.h"

namespace tamberlo::prepare {

// What PrepareFile and PrepareBytes do once the recording is open (its
// options checked). Its signal is held in memory up to heldAtMost samples
// and decoded again for each stage when it is longer: the same bytes
// either way.
// Its samples go to sink when one is given.
Prepared PrepareSound(const OpenedSound& sound, const Options& options, std::size_t heldAtMost = kSamplesHeldAtMost,
                      const SampleSink* sink = nullptr);

}  // namespace tamberlo::prepare
