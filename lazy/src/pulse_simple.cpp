// PulseAudio's simple API, opened the first time a sound is played or
// recorded.

#include <pulse/error.h>
#include <pulse/simple.h>

#include "tamberlo/lazy_library.h"

// Forwards the calls of PulseAudio's simple API to libpulse-simple, opening it at the first of
// them, so a run that plays and records nothing works without it.
TAMBERLO_LAZY_LIBRARY(PulseSimple, TAMBERLO_PULSE_SIMPLE_FILE, "play and record sound")

extern "C" {

// Null for server, device, map or attributes asks for the default. On failure the result is null
// and error holds a code for pa_strerror.
pa_simple* pa_simple_new(const char* server, const char* name, pa_stream_direction_t direction, const char* device,
                         const char* streamName, const pa_sample_spec* format, const pa_channel_map* map,
                         const pa_buffer_attr* attributes, int* error) {
  return TAMBERLO_LAZY(PulseSimple, pa_simple_new)(server, name, direction, device, streamName, format, map, attributes,
                                                   error);
}
void pa_simple_free(pa_simple* stream) { TAMBERLO_LAZY(PulseSimple, pa_simple_free)(stream); }
int pa_simple_write(pa_simple* stream, const void* data, size_t bytes, int* error) {
  return TAMBERLO_LAZY(PulseSimple, pa_simple_write)(stream, data, bytes, error);
}
int pa_simple_read(pa_simple* stream, void* data, size_t bytes, int* error) {
  return TAMBERLO_LAZY(PulseSimple, pa_simple_read)(stream, data, bytes, error);
}
// Waits until what was written has been played; freeing the stream without it can cut off the end.
int pa_simple_drain(pa_simple* stream, int* error) {
  return TAMBERLO_LAZY(PulseSimple, pa_simple_drain)(stream, error);
}
// Throws away what is buffered, where pa_simple_drain waits for it.
int pa_simple_flush(pa_simple* stream, int* error) {
  return TAMBERLO_LAZY(PulseSimple, pa_simple_flush)(stream, error);
}
pa_usec_t pa_simple_get_latency(pa_simple* stream, int* error) {
  return TAMBERLO_LAZY(PulseSimple, pa_simple_get_latency)(stream, error);
}
// In libpulse, which libpulse-simple links.
const char* pa_strerror(int error) { return TAMBERLO_LAZY(PulseSimple, pa_strerror)(error); }

}  // extern "C"
