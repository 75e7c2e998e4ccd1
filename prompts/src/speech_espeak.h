#pragma once

// eSpeak NG: the voices of every language, from its voice data.

#include <string>

#include "speech_types.h"

namespace tamberlo::prompts::engine::espeak {

inline constexpr int kRate = 22050;  // what eSpeak NG speaks at

// Readies the engine to speak with voice at its speed and pitch: its data
// read, the voice loaded and set. dataFolder holds the espeak-ng-data
// folder; nullptr: where the system's package put it. Once per process:
// the engine cannot be started again.
Status Ready(const Voice& voice, const char* dataFolder);

// Speaks text (UTF-8) with the voice readied. Once per process: the
// engine carries state from one text to the next, but a process forked
// once it is readied speaks as one readied afresh.
Speech SpeakReadied(const std::string& text);

// The folder of the voice data the engine reads (see Ready's dataFolder
// of nullptr), found as the engine finds it, without readying it.
std::string DataFolder();

// "NAME\tDESCRIPTION\n" for each voice offered for language (the engine's
// code for it, as Language::voice). dataFolder as for Ready.
VoiceList ListVoices(const char* language, const char* dataFolder);

}  // namespace tamberlo::prompts::engine::espeak
