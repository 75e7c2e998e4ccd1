#include "speech_espeak.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>

#if defined(__ELF__)
// eSpeak NG makes its sound output whenever it is initialised, in any
// mode: Debian's build asks pcaudiolib for one, which connects to the
// sound server there and then, so that a server that accepts and never
// answers (a hung one, a stale forwarded socket) held every placeholder
// for 30 s, and a user without a home was told "Failed to create secure
// directory". Placeholders are taken from the callback and never played:
// this definition, which the library's call finds before pcaudiolib's
// (the program's own symbols come first), makes none, and the engine uses
// none in this mode.
extern "C" struct audio_object* create_audio_device_object(const char* /*device*/, const char* /*application*/,
                                                           const char* /*description*/) {
  return nullptr;
}
#endif

namespace tamberlo::prompts::engine::espeak {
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

bool Initialized(const char* dataFolder) {
  return espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, dataFolder, espeakINITIALIZE_DONT_EXIT) == kRate;
}

// The voice's file under the voices' folder, with "/" between folders as
// on Linux (the engine writes "\\" on Windows).
std::string IdentifierOf(const espeak_VOICE& voice) {
  std::string identifier = voice.identifier ? voice.identifier : "";
  std::replace(identifier.begin(), identifier.end(), '\\', '/');
  return identifier;
}

// Mbrola voices need a program Debian installs apart, variants are no
// voices of their own: neither is offered.
bool IsOffered(const std::string& identifier) {
  return !identifier.empty() && identifier.rfind("mb/", 0) != 0 && identifier.rfind("!v/", 0) != 0;
}

}  // namespace

Status Ready(const Voice& voice, const char* dataFolder) {
  if (!Initialized(dataFolder)) return kNoEngine;
  espeak_SetSynthCallback(OnSamples);
  if (espeak_SetVoiceByName(voice.name.c_str()) != EE_OK) return kNoVoice;
  if (espeak_SetParameter(espeakRATE, voice.speed, 0) != EE_OK ||
      espeak_SetParameter(espeakPITCH, voice.pitch, 0) != EE_OK) {
    return kNoEngine;
  }
  return kDone;
}

Speech SpeakReadied(const std::string& text) {
  Collected collected;
  if (espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &collected) !=
      EE_OK) {
    return {kNoEngine, 0, {}};
  }
  if (collected.tooLong) return {kTooLong, 0, {}};
  return {kDone, kRate, std::move(collected.samples)};
}

std::string DataFolder() {
  espeak_ng_InitializePath(nullptr);
  const char* folder = nullptr;
  espeak_Info(&folder);
  return folder != nullptr ? folder : "";
}

VoiceList ListVoices(const char* language, const char* dataFolder) {
  if (!Initialized(dataFolder)) return {kNoEngine, {}};
  espeak_VOICE wanted{};
  wanted.languages = language;
  VoiceList list{kDone, {}};
  for (const espeak_VOICE** voice = espeak_ListVoices(&wanted); voice && *voice; ++voice) {
    const std::string identifier = IdentifierOf(**voice);
    if (!IsOffered(identifier)) continue;
    list.lines += identifier.substr(identifier.rfind('/') + 1) + "\t" + (*voice)->name + "\n";
  }
  return list;
}

}  // namespace tamberlo::prompts::engine::espeak
