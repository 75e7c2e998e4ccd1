#include "speech_flite.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "tamberlo/ascii_case.h"

extern "C" {
#include <cst_cg.h>
#include <cst_synth.h>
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
// And as its speech takes memory in proportion to its length (about 0.9
// MB a second for the clustergen voices), a text whose speech is foretold
// to be longer than any engine hands over is refused before it is
// spoken; the margin covers the diphone voices' foretelling, which is a
// few milliseconds off.
constexpr double kForetoldMargin = 1.05;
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

// Flite's synthesis of a text (its utt_synth) up to the making of the
// wave: the same modules in the same order.
const cst_synth_module kFrontEnd[] = {
    {"tokenizer_func", default_tokenization},
    {"textanalysis_func", default_textanalysis},
    {"pos_tagger_func", default_pos_tagger},
    {"phrasing_func", default_phrasing},
    {"lexical_insertion_func", default_lexical_insertion},
    {"pause_insertion_func", default_pause_insertion},
    {"intonation_func", cart_intonation},
    {"postlex_func", nullptr},
    {"duration_model_func", cart_duration},
    {"f0_model_func", nullptr},
    {nullptr, nullptr},
};

// The seconds a clustergen voice's speech of utt (through its front end)
// lasts, as its synthesis times it: each segment's states, each state's
// duration from the voice's duration trees, stretched, at least a frame.
// Timing stops once it passes most, which bounds the time it takes.
double ClustergenSeconds(cst_utterance* utt, const cst_cg_db& db, double most) {
  cst_relation* hmmstate = utt_relation_create(utt, "HMMstate");
  cst_relation* segstate = utt_relation_create(utt, "segstate");
  for (cst_item* segment = utt_rel_head(utt, "Segment"); segment; segment = item_next(segment)) {
    cst_item* states = relation_append(segstate, segment);
    const char* name = item_feat_string(segment, "name");
    int p = 0;
    while (db.phone_states[p] && !cst_streq(name, db.phone_states[p][0])) ++p;
    if (db.phone_states[p] == nullptr) p = 0;  // an unknown phone, as the voice takes it
    for (int sp = 1; db.phone_states[p][sp]; ++sp) {
      cst_item* state = relation_append(hmmstate, nullptr);
      item_add_daughter(states, state);
      item_set_string(state, "name", db.phone_states[p][sp]);
      item_set_int(state, "statepos", sp);
    }
  }
  const float stretch = get_param_float(utt->features, "duration_stretch", 1.0f);
  float end = 0.0f;
  for (cst_item* state = utt_rel_head(utt, "HMMstate"); state; state = item_next(state)) {
    float tokenStretch =
        ffeature_float(state, "R:segstate.parent.R:SylStructure.parent.parent.R:Token.parent.local_duration_stretch");
    if (tokenStretch == 0) tokenStretch = 1.0f;
    float z = 0.0f;
    for (int model = 0; model < db.num_dur_models; ++model) z += val_float(cart_interpret(state, db.dur_cart[model]));
    z /= static_cast<float>(db.num_dur_models);
    const char* name = item_feat_string(state, "name");
    int x = 0;
    while (db.dur_stats[0][x] && !cst_streq(db.dur_stats[0][x]->phone, name)) ++x;
    if (db.dur_stats[0][x] == nullptr) x = 0;
    const float duration = tokenStretch * stretch * (z * db.dur_stats[0][x]->stddev + db.dur_stats[0][x]->mean);
    end += std::max(duration, db.frame_advance);
    if (end > most) break;
  }
  return end + db.frame_advance;  // the frame that holds the end
}

// How many samples speaker would make of text, found from Flite's front
// end alone, which takes little memory: the diphone voices' durations
// are there; the clustergen voices' are made as their synthesis makes
// them. Past most, any number past it.
double ForetoldSamples(const std::string& text, cst_voice* speaker, double most) {
  const int rate = get_param_int(speaker->features, "sample_rate", 16000);
  cst_utterance* utt = new_utterance();
  utt_set_input_text(utt, text.c_str());
  utt_init(utt, speaker);
  double seconds = 0;
  if (apply_synth_method(utt, kFrontEnd) != nullptr) {
    if (feat_present(speaker->features, "cg_db")) {
      seconds = ClustergenSeconds(utt, *val_cg_db(feat_val(speaker->features, "cg_db")), most / rate);
    } else if (const cst_item* last = relation_tail(utt_relation(utt, "Segment"));
               last && item_feat_present(last, "end")) {
      seconds = item_feat_float(last, "end");
    }
  }
  delete_utterance(utt);
  return seconds * rate;
}

}  // namespace

bool IsFliteVoice(const std::string& name) {
  const std::string_view prefix = kNamePrefix;
  return name.size() >= prefix.size() && SameInAnyCase(std::string_view(name).substr(0, prefix.size()), prefix);
}

namespace {

cst_voice* readied = nullptr;  // the voice Ready registered, in this process

}  // namespace

Status Ready(const Voice& voice) {
  const FliteVoice* found = Find(voice.name);
  if (found == nullptr) return kNoVoice;
  if (!found->pitchMoves && voice.pitch != kDefaultSpeechPitch) return kFixedPitch;
  flite_init();
  readied = found->registered(nullptr);
  if (readied == nullptr) return kNoEngine;
  SetSpeedAndPitch(readied, voice);
  return kDone;
}

Speech SpeakReadied(const std::string& text) {
  if (readied == nullptr) return {kFailed, 0, {}};
  if (text.size() > kMaxTextBytes) return {kTooLong, 0, {}};
  const double most = kForetoldMargin * kMaxSamples;
  if (ForetoldSamples(text, readied, most) > most) return {kTooLong, 0, {}};
  cst_wave* wave = flite_text_to_wave(text.c_str(), readied);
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
