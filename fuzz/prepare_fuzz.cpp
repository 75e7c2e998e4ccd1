// Any bytes through the sound file reader and the whole preparation.

#include <cstdint>
#include <cstdlib>

#include "tamberlo/prepare.h"
#include "tamberlo/voice_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tamberlo::prepare::Options options;
  options.trimDbfs = -45;
  options.loudnessLufs = -20;
  options.dither = true;
  try {
    const auto prepared = tamberlo::prepare::PrepareBytes({data, size}, "fuzz", options);
    if (prepared.samples.size() > tamberlo::kMaxRecordingData) std::abort();
    // Fades end every recording at the zero level.
    if (!prepared.samples.empty() && (prepared.samples.front() != 128 || prepared.samples.back() != 128)) std::abort();
  } catch (const tamberlo::Exception&) {
  }
  return 0;
}
