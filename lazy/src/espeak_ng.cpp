// eSpeak NG, opened the first time a placeholder is spoken or voices listed.

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include "tamberlo/lazy_library.h"

// Gives the program eSpeak NG's functions under their own names, each passing its arguments on
// unchanged. Whichever is called first opens the library for all of them. A failed open throws out
// of that call, and as the static it would have filled stays unset, the next call tries again.
TAMBERLO_LAZY_LIBRARY(EspeakNg, TAMBERLO_ESPEAK_NG_FILE, "speak placeholders")

extern "C" {

// Returns the sample rate in Hz, or a negative number when it fails; speaking needs it to have
// succeeded first.
int espeak_Initialize(espeak_AUDIO_OUTPUT output, int bufferLength, const char* path, int options) {
  return TAMBERLO_LAZY(EspeakNg, espeak_Initialize)(output, bufferLength, path, options);
}
void espeak_SetSynthCallback(t_espeak_callback* callback) {
  TAMBERLO_LAZY(EspeakNg, espeak_SetSynthCallback)(callback);
}
espeak_ERROR espeak_SetParameter(espeak_PARAMETER parameter, int value, int relative) {
  return TAMBERLO_LAZY(EspeakNg, espeak_SetParameter)(parameter, value, relative);
}
espeak_ERROR espeak_SetVoiceByName(const char* name) { return TAMBERLO_LAZY(EspeakNg, espeak_SetVoiceByName)(name); }
const espeak_VOICE** espeak_ListVoices(espeak_VOICE* wanted) {
  return TAMBERLO_LAZY(EspeakNg, espeak_ListVoices)(wanted);
}
espeak_ERROR espeak_Synth(const void* text, size_t size, unsigned int position, espeak_POSITION_TYPE positionType,
                          unsigned int endPosition, unsigned int flags, unsigned int* identifier, void* user) {
  return TAMBERLO_LAZY(EspeakNg, espeak_Synth)(text, size, position, positionType, endPosition, flags, identifier,
                                               user);
}
espeak_ERROR espeak_Synchronize(void) { return TAMBERLO_LAZY(EspeakNg, espeak_Synchronize)(); }
// Opens the library like any other call, so terminating without having spoken loads it only to
// shut it down.
espeak_ERROR espeak_Terminate(void) { return TAMBERLO_LAZY(EspeakNg, espeak_Terminate)(); }
// Where the voice data is, for the cache's keys.
const char* espeak_Info(const char** path_data) { return TAMBERLO_LAZY(EspeakNg, espeak_Info)(path_data); }
void espeak_ng_InitializePath(const char* path) { TAMBERLO_LAZY(EspeakNg, espeak_ng_InitializePath)(path); }

}  // extern "C"
