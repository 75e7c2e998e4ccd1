#pragma once

// A recording opened for the sound file library, from a file or from bytes
// in memory, with what its WAV chunks say when it is a WAV.

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "tamberlo/wav_format.h"

namespace tamberlo::prepare {

struct OpenedSound {
  struct Source;  // what must live as long as the file is open
  struct Closer {
    void operator()(SNDFILE* file) const { sf_close(file); }
  };

  std::shared_ptr<Source> source;
  std::unique_ptr<SNDFILE, Closer> file;
  SF_INFO info{};
  std::string label;             // names the recording in messages
  std::uint64_t size = 0;        // bytes of the file
  std::optional<WavLayout> wav;  // when it is a RIFF WAVE file
  // Its WAV header gives no usable length (a data size of 0 with samples
  // after it, or a streaming writer's placeholder): read to the file's end.
  bool readToEnd = false;
};

// Opens an existing regular file without following it into a pipe or
// device, which would block or never end. Throws EFOpenError when it
// cannot be opened, EPrepareError when the library cannot read it.
OpenedSound OpenSoundFile(const std::filesystem::path& file);
OpenedSound OpenSoundBytes(std::span<const std::uint8_t> bytes, const std::string& label);

// The same recording opened again, read from its start: the bytes it is
// read from are shared. Throws as opening it did.
OpenedSound Reopen(const OpenedSound& sound);

// That its samples are read to the end of the file, and why, when its
// header gives no length.
std::optional<std::string> ReadToEndWarning(const OpenedSound& sound);

}  // namespace tamberlo::prepare
