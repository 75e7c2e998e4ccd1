#pragma once

// What every speech engine (speech_espeak.h, speech_flite.h) gives and
// what its callers take: how a call ended, the samples it spoke, the
// voices it has. Below the engines and the dispatch above them
// (speech_engine.h), so that neither engine knows the other.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tamberlo/speech.h"

namespace tamberlo::prompts::engine {

// A minute at eSpeak NG's rate, far more than any prompt: no engine hands
// over more samples than this.
inline constexpr std::size_t kMaxSamples = 60 * 22050;

// How a call ended, as its process's exit status.
enum Status : int {
  kDone = 0,
  kFailed = 1,    // the result could not be handed over, or the process was used wrongly
  kNoEngine = 3,  // the voice data is missing or cannot be read
  kNoVoice = 4,
  kTooLong = 5,
  kFixedPitch = 6,  // the voice keeps its own pitch, and another was asked for
  kNoProcess = 7,   // no process could be started to speak it (the processes' own, not the engine's)
};

struct Speech {
  Status status = kFailed;
  int rate = 0;                       // Hz
  std::vector<std::int16_t> samples;  // mono
};

struct VoiceList {
  Status status = kFailed;
  std::string lines;  // "NAME\tDESCRIPTION\n" for each voice, as the engine orders them
};

}  // namespace tamberlo::prompts::engine
