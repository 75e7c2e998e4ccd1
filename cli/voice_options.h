#pragma once

// How a subcommand that speaks placeholders chooses their voices.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <map>

#include "tamberlo/speech.h"

namespace tamberlo::cli {

// --voice LANGUAGE=VOICE[,SPEED[,PITCH]], once per language, into voices
// (an empty VOICE, SPEED or PITCH keeps the default), and --list-voices,
// which prints the speech engine's voices for every language and ends. A
// subcommand that speaks placeholders takes both with this one call.
void AddVoiceOptions(CLI::App& command, std::map<std::uint8_t, prompts::Voice>& voices);

}  // namespace tamberlo::cli
