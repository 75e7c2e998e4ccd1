#pragma once

// eSpeak NG: the voices of every language, from its voice data.

#include <string>

#include "speech_types.h"

namespace tamberlo::prompts::engine::espeak {

inline constexpr int kRate = 22050;  // what eSpeak NG speaks at

// Speaks text (UTF-8) with voice at its speed and pitch. dataFolder holds
// the espeak-ng-data folder; nullptr: where the system's package put it.
// Call once per process: the engine carries state from one text to the
// next.
Speech Speak(const std::string& text, const Voice& voice, const char* dataFolder);

// "NAME\tDESCRIPTION\n" for each voice offered for language (the engine's
// code for it, as Language::voice). dataFolder as for Speak.
VoiceList ListVoices(const char* language, const char* dataFolder);

}  // namespace tamberlo::prompts::engine::espeak
