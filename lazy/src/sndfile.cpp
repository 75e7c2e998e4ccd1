// libsndfile, opened the first time a recording is read.

#include <sndfile.h>

#include "tamberlo/lazy_library.h"

// Passes the program's libsndfile calls on to the library itself, which is opened at the first of
// them.
TAMBERLO_LAZY_LIBRARY(Sndfile, TAMBERLO_SNDFILE_FILE, "read recordings of any format")

extern "C" {

// user is handed to the callbacks in io, so what it points to must last until sf_close.
SNDFILE* sf_open_virtual(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user) {
  return TAMBERLO_LAZY(Sndfile, sf_open_virtual)(io, mode, info, user);
}
int sf_close(SNDFILE* file) { return TAMBERLO_LAZY(Sndfile, sf_close)(file); }
// A null file asks about the last failed open, which left no file to ask.
int sf_error(SNDFILE* file) { return TAMBERLO_LAZY(Sndfile, sf_error)(file); }
const char* sf_strerror(SNDFILE* file) { return TAMBERLO_LAZY(Sndfile, sf_strerror)(file); }
int sf_command(SNDFILE* file, int command, void* data, int size) {
  return TAMBERLO_LAZY(Sndfile, sf_command)(file, command, data, size);
}
// Counts frames, not samples: into needs room for frames times the channels.
sf_count_t sf_readf_float(SNDFILE* file, float* into, sf_count_t frames) {
  return TAMBERLO_LAZY(Sndfile, sf_readf_float)(file, into, frames);
}
sf_count_t sf_seek(SNDFILE* file, sf_count_t frames, int whence) {
  return TAMBERLO_LAZY(Sndfile, sf_seek)(file, frames, whence);
}

}  // extern "C"
