// kissfft, opened the first time a spectrum is measured.

#include <kiss_fftr.h>

#include "tamberlo/lazy_library.h"

TAMBERLO_LAZY_LIBRARY(Kissfft, TAMBERLO_KISSFFT_FILE, "measure spectra")

extern "C" {

kiss_fftr_cfg kiss_fftr_alloc(int size, int inverse, void* memory, size_t* memoryLength) {
  return TAMBERLO_LAZY(Kissfft, kiss_fftr_alloc)(size, inverse, memory, memoryLength);
}
void kiss_fftr(kiss_fftr_cfg configuration, const kiss_fft_scalar* time, kiss_fft_cpx* frequency) {
  TAMBERLO_LAZY(Kissfft, kiss_fftr)(configuration, time, frequency);
}

}  // extern "C"
