/*
 * Settles the voice a language is spoken with: a choice from the map, or a default one, has its
 * speed and pitch checked and its name filled in or matched against the voices offered.
 */
#include "tamberlo/ascii_case.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/speech.h"
#include "voice_lines.h"

namespace tamberlo::prompts {

Voice VoiceOf(const std::map<std::uint8_t, Voice>& voices, std::uint8_t language) {
  const auto chosen = voices.find(language);
  return chosen == voices.end() ? Voice{} : chosen->second;
}

Voice ResolveVoice(std::uint8_t language, const Voice& voice) {
  // Wrapped in a lambda so that the voices are listed only when a name has to be matched.
  return ResolveVoiceAmong(language, voice, [&] { return ListVoices(language); });
}

Voice ResolveVoiceAmong(std::uint8_t language, const Voice& voice,
                        const std::function<std::vector<VoiceInfo>()>& offered) {
  kSpeechSpeedRange.Check(voice.speed);
  kSpeechPitchRange.Check(voice.pitch);
  Voice resolved = voice;
  // The language's own voice is taken without looking it up among those offered.
  if (voice.name.empty()) {
    resolved.name = LanguageOf(language).voice;
    return resolved;
  }
  for (const VoiceInfo& one : offered()) {
    if (!SameInAnyCase(one.name, voice.name)) continue;
    // The engine's spelling replaces the caller's: "EN-US" becomes "en-us" if listed so.
    resolved.name = one.name;
    return resolved;
  }
  throw EPromptListError("The speech engine has no voice " + Quoted(EscapedEcho(voice.name)) + " for " +
                         LanguageOf(language).name + " (--list-voices shows the voices there are)");
}

}  // namespace tamberlo::prompts
