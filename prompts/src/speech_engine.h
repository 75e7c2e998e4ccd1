#pragma once

// The speech engines' calls (eSpeak NG, and Flite for its English voices,
// see speech_flite.h), the same on every system, each
// made in a process of its own (speech_posix.cpp forks one,
// speech_windows.cpp starts tamberlo-speak.exe): the engine carries state
// from one text to the next (the same text comes out a few samples longer
// each time in one process) and cannot be restarted in a process, so only a
// fresh process gives the same samples for the same text, voice and engine.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tamberlo/speech.h"

namespace tamberlo::prompts::engine {

inline constexpr int kRate = 22050;                     // what eSpeak NG speaks at
inline constexpr std::size_t kMaxSamples = 60 * kRate;  // a minute is far more than any prompt
// A speaking process hands over the rate its engine spoke at (Flite's
// voices have their own), as 4 bytes little-endian, then the samples.
inline constexpr std::size_t kRateBytes = 4;
inline constexpr std::size_t kMaxBytes = kRateBytes + kMaxSamples * sizeof(std::int16_t);
inline constexpr std::size_t kMaxVoiceListBytes = 1024 * 1024;  // a few hundred voices of a line each
// tamberlo-speak.exe's first argument for ListVoices rather than Speak: no
// voice is named so.
inline constexpr const char* kListVoicesFlag = "--list-voices";

// How a call ended, as its process's exit status.
enum Status : int {
  kDone = 0,
  kFailed = 1,    // the result could not be handed over, or the process was used wrongly
  kNoEngine = 3,  // the voice data is missing or cannot be read
  kNoVoice = 4,
  kTooLong = 5,
  kFixedPitch = 6,  // the voice keeps its own pitch, and another was asked for
};

struct Speech {
  Status status = kFailed;
  int rate = 0;                       // Hz
  std::vector<std::int16_t> samples;  // mono
};

// Speaks text (UTF-8) with voice, named as the engine names it, at its
// speed and pitch: one of Flite's voices by Flite, any other by eSpeak NG.
// dataFolder holds the espeak-ng-data folder; nullptr: where the system's
// package put it. Call once per process.
Speech Speak(const std::string& text, const Voice& voice, const char* dataFolder);

// What a process hands over for speech: kRateBytes of rate, the samples.
std::vector<std::uint8_t> HandedOver(const Speech& speech);

struct VoiceList {
  Status status = kFailed;
  std::string lines;  // "NAME\tDESCRIPTION\n" for each voice, as the engine orders them
};

// The voices offered for language (the engine's code for it, as
// Language::voice): eSpeak NG's, then Flite's. dataFolder as for Speak.
// Call once per process.
VoiceList ListVoices(const char* language, const char* dataFolder);

}  // namespace tamberlo::prompts::engine
