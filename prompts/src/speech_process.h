#pragma once

// Each call of the speech engine is made in a process of its own (see
// speech_engine.h), in a way of each system's own: speech_posix.cpp,
// speech_windows.cpp. Callers make one call at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "speech_types.h"

namespace tamberlo::prompts {

struct ProcessOutput {
  engine::Status status = engine::kFailed;
  std::vector<std::uint8_t> bytes;  // what the process handed over
};

// The samples' bytes of text spoken with voice. Throws EPromptListError
// naming what ("the placeholder for ...") when no such process can be run.
ProcessOutput SpeakInOwnProcess(const std::string& text, const Voice& voice, const std::string& what);

// engine::ListVoices's lines for language, as for SpeakInOwnProcess.
ProcessOutput ListVoicesInOwnProcess(const char* language, const std::string& what);

// Where the voice data is looked for, for messages.
extern const char* const kVoiceDataPlace;

}  // namespace tamberlo::prompts
