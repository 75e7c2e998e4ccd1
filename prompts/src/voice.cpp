#include "tamberlo/ascii_case.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/speech.h"

namespace tamberlo::prompts {

Voice VoiceOf(const std::map<std::uint8_t, Voice>& voices, std::uint8_t language) {
  const auto chosen = voices.find(language);
  return chosen == voices.end() ? Voice{} : chosen->second;
}

Voice ResolveVoice(std::uint8_t language, const Voice& voice) {
  kSpeechSpeedRange.Check(voice.speed);
  kSpeechPitchRange.Check(voice.pitch);
  Voice resolved = voice;
  if (voice.name.empty()) {
    resolved.name = LanguageOf(language).voice;
    return resolved;
  }
  for (const VoiceInfo& offered : ListVoices(language)) {
    if (!SameInAnyCase(offered.name, voice.name)) continue;
    resolved.name = offered.name;
    return resolved;
  }
  throw EPromptListError("The speech engine has no voice " + Quoted(EscapedEcho(voice.name)) + " for " +
                         LanguageOf(language).name + " (--list-voices shows the voices there are)");
}

}  // namespace tamberlo::prompts
