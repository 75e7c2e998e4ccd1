#include <algorithm>

#include "tamberlo/prompt_list.h"
#include "tamberlo/text.h"

namespace tamberlo::prompts {
namespace {

// Voice names are matched as the engine matches them: in any capitals.
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

Voice ResolveVoice(std::uint8_t language, const Voice& voice) {
  kSpeechSpeedRange.Check(voice.speed);
  kSpeechPitchRange.Check(voice.pitch);
  Voice resolved = voice;
  if (voice.name.empty()) {
    resolved.name = LanguageOf(language).voice;
    return resolved;
  }
  for (const VoiceInfo& offered : ListVoices(language)) {
    if (!SameName(offered.name, voice.name)) continue;
    resolved.name = offered.name;
    return resolved;
  }
  throw EPromptListError("The speech engine has no voice \"" +
                         EscapeControlCharacters(ShortenedText(voice.name, kEchoedTextLimit)) + "\" for " +
                         LanguageOf(language).name + " (--list-voices shows the voices there are)");
}

}  // namespace tamberlo::prompts
