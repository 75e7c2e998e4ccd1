/*
 * Passes each call to Flite or eSpeak NG by the voice's name alone. Nothing remembers the choice,
 * so SpeakReadied must get the voice that Ready got.
 */
#include "speech_engine.h"

#include "speech_espeak.h"
#include "speech_flite.h"

namespace tamberlo::prompts::engine {

Status Ready(const Voice& voice, const char* dataFolder) {
  if (flite::IsFliteVoice(voice.name)) return flite::Ready(voice);
  return espeak::Ready(voice, dataFolder);
}

Speech SpeakReadied(const std::string& text, const Voice& voice) {
  if (flite::IsFliteVoice(voice.name)) return flite::SpeakReadied(text);
  return espeak::SpeakReadied(text);
}

Speech Speak(const std::string& text, const Voice& voice, const char* dataFolder) {
  // A failed Ready becomes a Speech with its status, rate 0 and no samples.
  if (const Status readied = Ready(voice, dataFolder); readied != kDone) return {readied, 0, {}};
  return SpeakReadied(text, voice);
}

std::string DataFolder() { return espeak::DataFolder(); }

VoiceList ListVoices(const char* language, const char* dataFolder) {
  VoiceList list = espeak::ListVoices(language, dataFolder);
  // The status is eSpeak NG's; if its listing fails, Flite's voices are not added.
  if (list.status == kDone) list.lines += flite::VoiceLines(language);
  return list;
}

}  // namespace tamberlo::prompts::engine
