#pragma once

// Flite's voices, a second engine for English beside eSpeak NG. Its
// voices are linked in: no data files.

#include <string>

#include "speech_types.h"

namespace tamberlo::prompts::engine::flite {

// Every Flite voice's name begins so. eSpeak NG names the voices it offers
// by their file's name, which never holds a "/", so no name is both.
inline constexpr const char* kNamePrefix = "flite/";

// Whether name is one of Flite's (any capitals, as voices are matched).
bool IsFliteVoice(const std::string& name);

// Readies Flite to speak with voice at its speed and pitch: the voice
// registered and set. Once per process, before SpeakReadied.
Status Ready(const Voice& voice);

// Speaks text with the voice readied, at the voice's own rate. Once per
// process, as for eSpeak NG: a process forked once the voice is readied
// speaks as one readied afresh.
Speech SpeakReadied(const std::string& text);

// "NAME\tDESCRIPTION\n" for each voice Flite has for language (the engine
// code, as Language::voice); none for a language it does not speak.
std::string VoiceLines(const char* language);

}  // namespace tamberlo::prompts::engine::flite
