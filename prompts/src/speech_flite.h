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

// Speaks text with voice at its speed and pitch, at the voice's own rate.
// Call once per process, as for eSpeak NG.
Speech Speak(const std::string& text, const Voice& voice);

// "NAME\tDESCRIPTION\n" for each voice Flite has for language (the engine
// code, as Language::voice); none for a language it does not speak.
std::string VoiceLines(const char* language);

}  // namespace tamberlo::prompts::engine::flite
