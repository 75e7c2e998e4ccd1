// A recording's bytes through loading and gain: any length, any data size
// field. The first four bytes are the gain's bits.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tamberlo/errors.h"
#include "tamberlo/gain.h"
#include "tamberlo/voice_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tamberlo::VoiceBank bank;  // 8 MiB: made once, like the window's
  if (size < 4) return 0;
  float gain = 0;
  std::memcpy(&gain, data, sizeof gain);
  const std::span<const std::uint8_t> file(data + 4, size - 4);
  bank.Gain = gain;
  std::uint32_t clipped = 0;
  try {
    const std::int32_t count = bank.LoadRecordingSamplesFromBytes(file, "fuzz", bank.SampleStaging, &clipped);
    if (count < 0 || static_cast<std::size_t>(count) + tamberlo::kWavHeaderSize > file.size()) std::abort();
    std::uint32_t expectedClips = 0;
    for (std::int32_t i = 0; i < count; ++i) {
      const std::uint8_t sample = file[tamberlo::kWavHeaderSize + static_cast<std::size_t>(i)];
      if (bank.SampleStaging[static_cast<std::size_t>(i)] != tamberlo::GainedSample(sample, gain)) std::abort();
      expectedClips += tamberlo::GainClips(sample, gain) ? 1 : 0;
    }
    if (clipped != expectedClips) std::abort();
  } catch (const tamberlo::ELimitError&) {
  }
  return 0;
}
