#pragma once

// The speech engine's calls, each made in a process of its own (see
// speech_engine.h), in a way of each system's own: speech_posix.cpp forks
// them from one process that readied the engine, speech_windows.cpp starts
// tamberlo-speak.exe for each.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "speech_types.h"

namespace tamberlo::prompts {

struct ProcessOutput {
  engine::Status status = engine::kFailed;
  std::vector<std::uint8_t> bytes;  // what the process handed over; with engine::kNoProcess, the system's reason
};

// Speaks every one of texts with voice (named as the engine names it),
// each in a process of its own with the samples it would have alone, as
// many side by side as this process may use processors. Hands each
// process's output to onSpoken with the index of its text, in the order
// they end, on the calling thread; what onSpoken throws ends the processes
// and is thrown on. Throws EPromptListError naming what a text is for
// (whats[index], "the placeholder for ...") when no process can be run. On Linux it forks: call it while no other
// thread runs.
void SpeakSideBySide(std::span<const std::string> texts, const Voice& voice, std::span<const std::string> whats,
                     const std::function<void(std::size_t, ProcessOutput&)>& onSpoken);

// engine::ListVoices's lines for language, in a process of its own.
ProcessOutput ListVoicesInOwnProcess(const char* language, const std::string& what);

// Where the voice data is looked for, for messages.
extern const char* const kVoiceDataPlace;

}  // namespace tamberlo::prompts
