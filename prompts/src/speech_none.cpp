// A build without a speech engine: eSpeak NG's source package of the
// version the Linux build links is not served where this build fetches its
// Windows libraries from, and another version would speak other samples
// than the Linux build. Every prompt then needs its recording.

#include "tamberlo/prompt_list.h"

namespace tamberlo::prompts {

const bool kHasSpeech = false;

std::vector<std::uint8_t> SpeakPlaceholder(const std::string&, std::uint8_t language, const Voice&,
                                           const std::string& label) {
  throw EPromptListError("This build has no speech engine for placeholders: " + label + " needs its " +
                         LanguageOf(language).word + " recording");
}

std::vector<VoiceInfo> ListVoices(std::uint8_t) {
  throw EPromptListError("This build has no speech engine, and so no voices for placeholders");
}

}  // namespace tamberlo::prompts
