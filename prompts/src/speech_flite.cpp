#include "speech_flite.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "tamberlo/ascii_case.h"

extern "C" {
#include <cst_cg.h>
#include <flite.h>

// Each voice's library registers it; none declares these in a header.
cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
cst_voice* register_cmu_us_awb(const char* voxdir);
cst_voice* register_cmu_us_kal16(const char* voxdir);
cst_voice* register_cmu_us_kal(const char* voxdir);
}

namespace tamberlo::prompts::engine::flite {
namespace {

struct FliteVoice {
  const char* name;  // after kNamePrefix
  const char* description;
  cst_voice* (*registered)(const char* voxdir);
  // rms's own accent model sets every pitch, whatever the mean asked for.
  bool pitchMoves;
};

// The voices Debian's flite links, in the order --list-voices shows them.
constexpr FliteVoice kVoices[] = {
    {"slt", "Flite: US English, female (CMU slt)", register_cmu_us_slt, true},
    {"rms", "Flite: US English, male, at its own pitch (CMU rms)", register_cmu_us_rms, false},
    {"awb", "Flite: Scottish English, male (CMU awb)", register_cmu_us_awb, true},
    {"kal16", "Flite: US English, male, diphones (CMU kal16)", register_cmu_us_kal16, true},
    {"kal", "Flite: US English, male, diphones at 8000 Hz (CMU kal)", register_cmu_us_kal, true},
};

// Flite speaks only English; its code as Language::voice gives it.
constexpr std::string_view kLanguage = "en";

// Pitch points per octave of the voice's mean pitch: 0-100 spans half an
// octave below the voice's own to half an octave above.
constexpr double kPitchPointsPerOctave = 100.0;
// Flite speaks a whole text before handing over any of it, so a text is
// refused before it is spoken when it is far more than any minute of
// speech (450 words at the top speed take some 3 KiB): the memory a text
// takes stays bounded.
constexpr std::size_t kMaxTextBytes = 16 * 1024;
// The mean pitch Flite's English intonation takes when a voice sets none.
constexpr float kFliteDefaultF0Mean = 100.0f;

const FliteVoice* Find(const std::string& name) {
  if (!IsFliteVoice(name)) return nullptr;
  const std::string_view rest = std::string_view(name).substr(std::string_view(kNamePrefix).size());
  const auto found = std::find_if(std::begin(kVoices), std::end(kVoices),
                                  [&](const FliteVoice& v) { return SameInAnyCase(v.name, rest); });
  return found == std::end(kVoices) ? nullptr : found;
}

// The voice's own mean pitch: its setting, or its clustergen model's.
float OwnF0Mean(const cst_voice* voice) {
  if (feat_present(voice->features, "int_f0_target_mean")) {
    return get_param_float(voice->features, "int_f0_target_mean", kFliteDefaultF0Mean);
  }
  if (feat_present(voice->features, "cg_db")) return val_cg_db(feat_val(voice->features, "cg_db"))->f0_mean;
  return kFliteDefaultF0Mean;
}

// Speed scales the voice's own durations by the default speed over it (in
// words per minute, as eSpeak NG counts); pitch moves its mean pitch. The
// defaults leave the voice as it is.
void SetSpeedAndPitch(cst_voice* voice, const Voice& wanted) {
  if (wanted.speed != kDefaultSpeechSpeed) {
    const float own = get_param_float(voice->features, "duration_stretch", 1.0f);
    feat_set_float(voice->features, "duration_stretch",
                   own * static_cast<float>(kDefaultSpeechSpeed) / static_cast<float>(wanted.speed));
  }
  if (wanted.pitch != kDefaultSpeechPitch) {
    const double octaves = (wanted.pitch - kDefaultSpeechPitch) / kPitchPointsPerOctave;
    feat_set_float(voice->features, "int_f0_target_mean", static_cast<float>(OwnF0Mean(voice) * std::exp2(octaves)));
  }
}

}  // namespace

bool IsFliteVoice(const std::string& name) {
  const std::string_view prefix = kNamePrefix;
  return name.size() >= prefix.size() && SameInAnyCase(std::string_view(name).substr(0, prefix.size()), prefix);
}

Speech Speak(const std::string& text, const Voice& voice) {
  const FliteVoice* found = Find(voice.name);
  if (found == nullptr) return {kNoVoice, 0, {}};
  if (!found->pitchMoves && voice.pitch != kDefaultSpeechPitch) return {kFixedPitch, 0, {}};
  if (text.size() > kMaxTextBytes) return {kTooLong, 0, {}};
  flite_init();
  cst_voice* speaker = found->registered(nullptr);
  if (speaker == nullptr) return {kNoEngine, 0, {}};
  SetSpeedAndPitch(speaker, voice);
  cst_wave* wave = flite_text_to_wave(text.c_str(), speaker);
  if (wave == nullptr || wave->num_channels != 1) return {kNoEngine, 0, {}};
  Speech speech{kDone, wave->sample_rate, {}};
  if (static_cast<std::size_t>(wave->num_samples) > kMaxSamples) {
    speech = {kTooLong, 0, {}};
  } else {
    speech.samples.assign(wave->samples, wave->samples + wave->num_samples);
  }
  delete_wave(wave);
  return speech;
}

std::string VoiceLines(const char* language) {
  if (language != kLanguage) return {};
  std::string lines;
  for (const FliteVoice& voice : kVoices)
    lines += std::string(kNamePrefix) + voice.name + "\t" + voice.description + "\n";
  return lines;
}

}  // namespace tamberlo::prompts::engine::flite
