#include "speech_engine.h"

#include <espeak-ng/speak_lib.h>

namespace tamberlo::prompts::engine {
namespace {

struct Collected {
  std::vector<std::int16_t> samples;
  bool tooLong = false;
};

int OnSamples(short* samples, int count, espeak_EVENT* events) {
  if (samples == nullptr || events == nullptr) return 0;
  auto* collected = static_cast<Collected*>(events->user_data);
  if (collected == nullptr) return 0;
  if (collected->samples.size() + static_cast<std::size_t>(count) > kMaxSamples) {
    collected->tooLong = true;
    return 1;  // stop
  }
  collected->samples.insert(collected->samples.end(), samples, samples + count);
  return 0;
}

}  // namespace

Speech Speak(const std::string& text, const char* voice, const char* dataFolder) {
  if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, dataFolder, espeakINITIALIZE_DONT_EXIT) != kRate) {
    return {kNoEngine, {}};
  }
  espeak_SetSynthCallback(OnSamples);
  if (espeak_SetVoiceByName(voice) != EE_OK) return {kNoVoice, {}};
  Collected collected;
  if (espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &collected) !=
      EE_OK) {
    return {kNoEngine, {}};
  }
  if (collected.tooLong) return {kTooLong, {}};
  return {kSpoken, std::move(collected.samples)};
}

}  // namespace tamberlo::prompts::engine
