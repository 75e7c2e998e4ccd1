#pragma once

// Spoken placeholders: the voice a language's placeholders speak in, and
// the speech engine that speaks them.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "tamberlo/settings.h"

namespace tamberlo::prompts {

// How a language's placeholders are spoken: one of the speech engine's
// voices for it, at a speed and pitch. The defaults speak as every build
// before the choice did, so banks built without one stay the same.
struct Voice {
  std::string name;                 // as ListVoices names it; empty: the language's own (settings.h)
  int speed = kDefaultSpeechSpeed;  // words per minute, within kSpeechSpeedRange
  int pitch = kDefaultSpeechPitch;  // within kSpeechPitchRange
  bool operator==(const Voice&) const = default;
};

// The voice of language in voices, or the default one.
Voice VoiceOf(const std::map<std::uint8_t, Voice>& voices, std::uint8_t language);

// A placeholder's speech: 16-bit mono WAV bytes, the same for the same
// text, language, voice and speech engine version, on every system. Each
// text is spoken by a fresh engine in a process of its own. A voice with a
// name must come from ResolveVoice. Throws EPromptListError naming label
// when it cannot be spoken.
std::vector<std::uint8_t> SpeakPlaceholder(const std::string& text, std::uint8_t language, const Voice& voice,
                                           const std::string& label);

struct SpokenText {
  std::vector<std::uint8_t> wav;  // as SpeakPlaceholder gives it; empty when it could not be spoken
  std::string problem;            // why not, naming the placeholder
};
// Speaks every one of texts as SpeakPlaceholder would alone, as many side
// by side as this process may use processors; labels[i] names texts[i]'s
// prompt. Hands each to onSpoken with its index as it is done, in any
// order, on the calling thread; what onSpoken throws stops the rest and
// is thrown on. On Linux it forks: call it while no other thread runs.
void SpeakPlaceholders(std::span<const std::string> texts, std::span<const std::string> labels, std::uint8_t language,
                       const Voice& voice, const std::function<void(std::size_t, SpokenText&)>& onSpoken);

struct VoiceInfo {
  std::string name;         // what Voice::name takes ("en-US")
  std::string description;  // the engine's own ("English (America)")
};
// The speech engine's voices for language, as it orders them, listed in a
// process of its own. Throws when the engine's voice data cannot be read.
std::vector<VoiceInfo> ListVoices(std::uint8_t language);

// voice with the engine's name for it (the language's own when it names
// none), so that a report says exactly what spoke. Throws ERangeError for
// a speed or pitch outside its range, EPromptListError naming the voice
// and the language when the engine has no such voice for it.
Voice ResolveVoice(std::uint8_t language, const Voice& voice);

}  // namespace tamberlo::prompts
