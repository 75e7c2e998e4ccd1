// Flite and the voices Debian's flite links, each opened the first time it
// is needed (a voice when it is chosen).

extern "C" {
#include <cst_cg.h>
#include <flite.h>
}

#include "tamberlo/lazy_library.h"

TAMBERLO_LAZY_LIBRARY(Flite, TAMBERLO_FLITE_FILE, "speak placeholders in Flite's voices")
TAMBERLO_LAZY_LIBRARY(Slt, TAMBERLO_FLITE_CMU_US_SLT_FILE, "speak in Flite's voice slt")
TAMBERLO_LAZY_LIBRARY(Rms, TAMBERLO_FLITE_CMU_US_RMS_FILE, "speak in Flite's voice rms")
TAMBERLO_LAZY_LIBRARY(Awb, TAMBERLO_FLITE_CMU_US_AWB_FILE, "speak in Flite's voice awb")
TAMBERLO_LAZY_LIBRARY(Kal16, TAMBERLO_FLITE_CMU_US_KAL16_FILE, "speak in Flite's voice kal16")
TAMBERLO_LAZY_LIBRARY(Kal, TAMBERLO_FLITE_CMU_US_KAL_FILE, "speak in Flite's voice kal")

extern "C" {

int flite_init() { return TAMBERLO_LAZY(Flite, flite_init)(); }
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

// Each voice's library registers it; no header declares these.
cst_voice* register_cmu_us_slt(const char* voxdir) { return TAMBERLO_LAZY(Slt, register_cmu_us_slt)(voxdir); }
cst_voice* register_cmu_us_rms(const char* voxdir) { return TAMBERLO_LAZY(Rms, register_cmu_us_rms)(voxdir); }
cst_voice* register_cmu_us_awb(const char* voxdir) { return TAMBERLO_LAZY(Awb, register_cmu_us_awb)(voxdir); }
cst_voice* register_cmu_us_kal16(const char* voxdir) { return TAMBERLO_LAZY(Kal16, register_cmu_us_kal16)(voxdir); }
cst_voice* register_cmu_us_kal(const char* voxdir) { return TAMBERLO_LAZY(Kal, register_cmu_us_kal)(voxdir); }

}  // extern "C"
