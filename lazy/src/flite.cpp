// Flite and the voices Debian's flite links, each opened the first time it
// is needed (a voice when it is chosen).

extern "C" {
#include <cst_cart.h>
#include <cst_cg.h>
#include <cst_synth.h>
#include <flite.h>
}

#include "tamberlo/lazy_library.h"

// Forwards Flite's functions to libflite and each voice's registration to that voice's own
// library, so choosing one voice asks for none of the other four. Some calls speak a text to a
// wave; others run the front end's modules over an utterance and walk the items they made. The
// utterance and the voice carry the state between calls; what is kept here is the open libraries
// and the addresses found in them.
TAMBERLO_LAZY_LIBRARY(Flite, TAMBERLO_FLITE_FILE, "speak placeholders in Flite's voices")
TAMBERLO_LAZY_LIBRARY(Slt, TAMBERLO_FLITE_CMU_US_SLT_FILE, "speak in Flite's voice slt")
TAMBERLO_LAZY_LIBRARY(Rms, TAMBERLO_FLITE_CMU_US_RMS_FILE, "speak in Flite's voice rms")
TAMBERLO_LAZY_LIBRARY(Awb, TAMBERLO_FLITE_CMU_US_AWB_FILE, "speak in Flite's voice awb")
TAMBERLO_LAZY_LIBRARY(Kal16, TAMBERLO_FLITE_CMU_US_KAL16_FILE, "speak in Flite's voice kal16")
TAMBERLO_LAZY_LIBRARY(Kal, TAMBERLO_FLITE_CMU_US_KAL_FILE, "speak in Flite's voice kal")

extern "C" {

int flite_init() { return TAMBERLO_LAZY(Flite, flite_init)(); }
// The wave belongs to the caller, who gives it back to delete_wave.
cst_wave* flite_text_to_wave(const char* text, cst_voice* voice) {
  return TAMBERLO_LAZY(Flite, flite_text_to_wave)(text, voice);
}
void delete_wave(cst_wave* wave) { TAMBERLO_LAZY(Flite, delete_wave)(wave); }
int feat_present(const cst_features* features, const char* name) {
  return TAMBERLO_LAZY(Flite, feat_present)(features, name);
}
const cst_val* feat_val(const cst_features* features, const char* name) {
  return TAMBERLO_LAZY(Flite, feat_val)(features, name);
}
void feat_set_float(cst_features* features, const char* name, float value) {
  TAMBERLO_LAZY(Flite, feat_set_float)(features, name, value);
}
float get_param_float(const cst_features* features, const char* name, float otherwise) {
  return TAMBERLO_LAZY(Flite, get_param_float)(features, name, otherwise);
}
cst_cg_db* val_cg_db(const cst_val* value) { return TAMBERLO_LAZY(Flite, val_cg_db)(value); }

// What foretells a text's length from Flite's front end before it is
// spoken (prompts/src/speech_flite.cpp): the synthesis's modules and the
// utterance's items.
cst_utterance* new_utterance() { return TAMBERLO_LAZY(Flite, new_utterance)(); }
// The utterance's relations and items go with it, so none taken from it may be used afterwards.
void delete_utterance(cst_utterance* u) { TAMBERLO_LAZY(Flite, delete_utterance)(u); }
int utt_set_input_text(cst_utterance* u, const char* text) { return TAMBERLO_LAZY(Flite, utt_set_input_text)(u, text); }
// Gives the utterance the voice's features, which the modules below read, so it comes before them.
cst_utterance* utt_init(cst_utterance* u, cst_voice* vox) { return TAMBERLO_LAZY(Flite, utt_init)(u, vox); }
// Runs the modules of meth in order, up to an entry with no name. The forwarders below can be put
// in such an array without opening Flite, since their addresses are the program's own.
cst_utterance* apply_synth_method(cst_utterance* u, const cst_synth_module meth[]) {
  return TAMBERLO_LAZY(Flite, apply_synth_method)(u, meth);
}
// This and the modules after it, as far as cart_duration, build on one another in the order
// written: tokens, words, parts of speech, phrases, syllables and segments, pauses, accents,
// durations. One run too early would not find the items it reads.
cst_utterance* default_tokenization(cst_utterance* u) { return TAMBERLO_LAZY(Flite, default_tokenization)(u); }
cst_utterance* default_textanalysis(cst_utterance* u) { return TAMBERLO_LAZY(Flite, default_textanalysis)(u); }
cst_utterance* default_pos_tagger(cst_utterance* u) { return TAMBERLO_LAZY(Flite, default_pos_tagger)(u); }
cst_utterance* default_phrasing(cst_utterance* u) { return TAMBERLO_LAZY(Flite, default_phrasing)(u); }
cst_utterance* default_lexical_insertion(cst_utterance* u) {
  return TAMBERLO_LAZY(Flite, default_lexical_insertion)(u);
}
cst_utterance* default_pause_insertion(cst_utterance* u) { return TAMBERLO_LAZY(Flite, default_pause_insertion)(u); }
cst_utterance* cart_intonation(cst_utterance* u) { return TAMBERLO_LAZY(Flite, cart_intonation)(u); }
cst_utterance* cart_duration(cst_utterance* u) { return TAMBERLO_LAZY(Flite, cart_duration)(u); }
cst_relation* utt_relation(const cst_utterance* u, const char* name) {
  return TAMBERLO_LAZY(Flite, utt_relation)(u, name);
}
cst_relation* utt_relation_create(cst_utterance* u, const char* name) {
  return TAMBERLO_LAZY(Flite, utt_relation_create)(u, name);
}
cst_item* relation_head(cst_relation* r) { return TAMBERLO_LAZY(Flite, relation_head)(r); }
cst_item* relation_tail(cst_relation* r) { return TAMBERLO_LAZY(Flite, relation_tail)(r); }
// A null i makes a new item; an item of another relation shares its contents, so a feature set on
// one is seen on the other.
cst_item* relation_append(cst_relation* r, cst_item* i) { return TAMBERLO_LAZY(Flite, relation_append)(r, i); }
cst_item* item_next(const cst_item* i) { return TAMBERLO_LAZY(Flite, item_next)(i); }
cst_item* item_add_daughter(cst_item* i, cst_item* new_item) {
  return TAMBERLO_LAZY(Flite, item_add_daughter)(i, new_item);
}
int item_feat_present(const cst_item* i, const char* name) { return TAMBERLO_LAZY(Flite, item_feat_present)(i, name); }
float item_feat_float(const cst_item* i, const char* name) { return TAMBERLO_LAZY(Flite, item_feat_float)(i, name); }
const char* item_feat_string(const cst_item* i, const char* name) {
  return TAMBERLO_LAZY(Flite, item_feat_string)(i, name);
}
void item_set_int(const cst_item* i, const char* name, int val) { TAMBERLO_LAZY(Flite, item_set_int)(i, name, val); }
void item_set_string(const cst_item* i, const char* name, const char* val) {
  TAMBERLO_LAZY(Flite, item_set_string)(i, name, val);
}
// featpath may step to other items before it names the feature, as n.name reads the next item's
// name; item_feat_float looks at this item alone.
float ffeature_float(const cst_item* item, const char* featpath) {
  return TAMBERLO_LAZY(Flite, ffeature_float)(item, featpath);
}
// Answers the tree's questions from the item's features down to a leaf and returns the leaf's
// value, which belongs to the tree.
const cst_val* cart_interpret(cst_item* item, const cst_cart* tree) {
  return TAMBERLO_LAZY(Flite, cart_interpret)(item, tree);
}
float val_float(const cst_val* v) { return TAMBERLO_LAZY(Flite, val_float)(v); }
int get_param_int(const cst_features* f, const char* name, int def) {
  return TAMBERLO_LAZY(Flite, get_param_int)(f, name, def);
}

// Each voice's library registers it; no header declares these.
cst_voice* register_cmu_us_slt(const char* voxdir) { return TAMBERLO_LAZY(Slt, register_cmu_us_slt)(voxdir); }
// With no header to compare with, the type given to the address found is the one written here, so
// a signature unlike the library's would still compile.
cst_voice* register_cmu_us_rms(const char* voxdir) { return TAMBERLO_LAZY(Rms, register_cmu_us_rms)(voxdir); }
cst_voice* register_cmu_us_awb(const char* voxdir) { return TAMBERLO_LAZY(Awb, register_cmu_us_awb)(voxdir); }
cst_voice* register_cmu_us_kal16(const char* voxdir) { return TAMBERLO_LAZY(Kal16, register_cmu_us_kal16)(voxdir); }
cst_voice* register_cmu_us_kal(const char* voxdir) { return TAMBERLO_LAZY(Kal, register_cmu_us_kal)(voxdir); }

}  // extern "C"
