#include "speech_engine.h"

#include "speech_espeak.h"
#include "speech_flite.h"

namespace tamberlo::prompts::engine {

Speech Speak(const std::string& text, const Voice& voice, const char* dataFolder) {
  if (flite::IsFliteVoice(voice.name)) return flite::Speak(text, voice);
  return espeak::Speak(text, voice, dataFolder);
}

VoiceList ListVoices(const char* language, const char* dataFolder) {
  VoiceList list = espeak::ListVoices(language, dataFolder);
  if (list.status == kDone) list.lines += flite::VoiceLines(language);
  return list;
}

}  // namespace tamberlo::prompts::engine
