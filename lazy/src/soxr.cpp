// libsoxr, opened the first time a recording is resampled.

#include <soxr.h>

#include "tamberlo/lazy_library.h"

// Passes the program's libsoxr calls on to the library itself, which is opened at the first of
// them.
TAMBERLO_LAZY_LIBRARY(Soxr, TAMBERLO_SOXR_FILE, "resample recordings")

extern "C" {

// A null io, quality or runtime takes the library's defaults; on failure the result is null and
// error says why.
soxr_t soxr_create(double inputRate, double outputRate, unsigned channels, soxr_error_t* error,
                   soxr_io_spec_t const* io, soxr_quality_spec_t const* quality, soxr_runtime_spec_t const* runtime) {
  return TAMBERLO_LAZY(Soxr, soxr_create)(inputRate, outputRate, channels, error, io, quality, runtime);
}
// A null in tells the resampler that the input has ended, and further calls then draw out what it
// still holds. inDone and outDone may fall short of the lengths given, so callers loop.
soxr_error_t soxr_process(soxr_t resampler, soxr_in_t in, size_t inLength, size_t* inDone, soxr_out_t out,
                          size_t outLength, size_t* outDone) {
  return TAMBERLO_LAZY(Soxr, soxr_process)(resampler, in, inLength, inDone, out, outLength, outDone);
}
void soxr_delete(soxr_t resampler) { TAMBERLO_LAZY(Soxr, soxr_delete)(resampler); }
soxr_error_t soxr_clear(soxr_t resampler) { return TAMBERLO_LAZY(Soxr, soxr_clear)(resampler); }
// Does in one call what create, process and delete do together, for a signal held whole.
soxr_error_t soxr_oneshot(double inputRate, double outputRate, unsigned channels, soxr_in_t in, size_t inLength,
                          size_t* inDone, soxr_out_t out, size_t outLength, size_t* outDone, soxr_io_spec_t const* io,
                          soxr_quality_spec_t const* quality, soxr_runtime_spec_t const* runtime) {
  return TAMBERLO_LAZY(Soxr, soxr_oneshot)(inputRate, outputRate, channels, in, inLength, inDone, out, outLength,
                                           outDone, io, quality, runtime);
}
soxr_quality_spec_t soxr_quality_spec(unsigned long recipe, unsigned long flags) {
  return TAMBERLO_LAZY(Soxr, soxr_quality_spec)(recipe, flags);
}

}  // extern "C"
