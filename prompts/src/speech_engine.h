#pragma once

// The speech engines' calls, the same on every system: one of Flite's
// voices (speech_flite.h) by Flite, any other by eSpeak NG
// (speech_espeak.h). Each call is made in a process of its own
// (speech_posix.cpp forks one, speech_windows.cpp starts
// tamberlo-speak.exe): an engine carries state from one text to the next
// (the same text comes out a few samples longer each time in one process)
// and cannot be restarted in a process, so only a fresh engine gives the
// same samples for the same text, voice and engine.

#include <string>

#include "speech_types.h"

namespace tamberlo::prompts::engine {

// Readies the engine of voice (named as the engine names it) to speak
// with it at its speed and pitch: one of Flite's voices by Flite, any
// other by eSpeak NG. dataFolder holds the espeak-ng-data folder;
// nullptr: where the system's package put it. Once per process.
Status Ready(const Voice& voice, const char* dataFolder);

// Speaks text (UTF-8) with the voice readied. Once per process; a process
// forked after Ready speaks from the state of one readied afresh, so that
// many texts are spoken, each by a child of one readied process, with the
// samples each would have alone.
Speech SpeakReadied(const std::string& text, const Voice& voice);

// Ready, then SpeakReadied.
Speech Speak(const std::string& text, const Voice& voice, const char* dataFolder);

// The folder of eSpeak NG's voice data, where the system's package put it.
std::string DataFolder();

// The voices offered for language (the engine's code for it, as
// Language::voice): eSpeak NG's, then Flite's. dataFolder as for Speak.
// Call once per process.
VoiceList ListVoices(const char* language, const char* dataFolder);

}  // namespace tamberlo::prompts::engine
