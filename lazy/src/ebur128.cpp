// libebur128, opened the first time loudness is measured.

#include <ebur128.h>

#include "tamberlo/lazy_library.h"

// Offers libebur128's functions under their own names and signatures, so callers are written as if
// linked to it, and passes each call on to the real function, whose address is looked up once.
TAMBERLO_LAZY_LIBRARY(Ebur128, TAMBERLO_EBUR128_FILE, "measure loudness")

extern "C" {

ebur128_state* ebur128_init(unsigned int channels, unsigned long rate, int mode) {
  return TAMBERLO_LAZY(Ebur128, ebur128_init)(channels, rate, mode);
}
// Takes the caller's pointer by address, as the library sets it to null after freeing the state.
void ebur128_destroy(ebur128_state** state) { TAMBERLO_LAZY(Ebur128, ebur128_destroy)(state); }
int ebur128_set_max_window(ebur128_state* state, unsigned long window) {
  return TAMBERLO_LAZY(Ebur128, ebur128_set_max_window)(state, window);
}
int ebur128_add_frames_float(ebur128_state* state, const float* frames, size_t count) {
  return TAMBERLO_LAZY(Ebur128, ebur128_add_frames_float)(state, frames, count);
}
int ebur128_loudness_global(ebur128_state* state, double* out) {
  return TAMBERLO_LAZY(Ebur128, ebur128_loudness_global)(state, out);
}
int ebur128_loudness_window(ebur128_state* state, unsigned long window, double* out) {
  return TAMBERLO_LAZY(Ebur128, ebur128_loudness_window)(state, window, out);
}

}  // extern "C"
