#pragma once

// The speech engine's call (eSpeak NG), the same on every system, made in a
// process of its own for each text (speech_posix.cpp forks one,
// speech_windows.cpp starts tamberlo-speak.exe): the engine carries state
// from one text to the next (the same text comes out a few samples longer
// each time in one process) and cannot be restarted in a process, so only a
// fresh process gives the same samples for the same text, voice and engine.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tamberlo::prompts::engine {

inline constexpr int kRate = 22050;                     // what eSpeak NG speaks at
inline constexpr std::size_t kMaxSamples = 60 * kRate;  // a minute is far more than any prompt
inline constexpr std::size_t kMaxBytes = kMaxSamples * sizeof(std::int16_t);

// How speaking ended, as the speaking process's exit status.
enum Status : int {
  kSpoken = 0,
  kFailed = 1,    // the samples could not be handed over, or the process was used wrongly
  kNoEngine = 3,  // the voice data is missing or cannot be read
  kNoVoice = 4,
  kTooLong = 5,
};

struct Speech {
  Status status = kFailed;
  std::vector<std::int16_t> samples;  // at kRate, mono
};

// Speaks text (UTF-8) with voice. dataFolder holds the espeak-ng-data
// folder; nullptr: where the system's package put it. Call once per process.
Speech Speak(const std::string& text, const char* voice, const char* dataFolder);

}  // namespace tamberlo::prompts::engine
