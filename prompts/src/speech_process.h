#pragma once

// Each placeholder is spoken in a process of its own (see speech_engine.h),
// in a way of each system's own: speech_posix.cpp, speech_windows.cpp.

#include <string>

#include "speech_engine.h"

namespace tamberlo::prompts {

// The status and the samples of a process that spoke text with voice.
// Throws EPromptListError naming label when no such process can be run.
engine::Speech SpeakInOwnProcess(const std::string& text, const char* voice, const std::string& label);

// Where the voice data is looked for, for messages.
extern const char* const kVoiceDataPlace;

}  // namespace tamberlo::prompts
