/*
 * Plays a sound through the sound server's simple interface, whose calls block the caller. Both
 * PlayAndWait forms hand their samples as bytes to PlayBytes, which opens a stream, writes in
 * small steps and waits for the end to be heard. Between steps it looks at stop, and a stop
 * flushes what the server still holds.
 */
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <memory>

#include "tamberlo/sound_output.h"

namespace tamberlo::sound {
namespace {

// How the stream is named in the sound server's mixer.
constexpr const char* kClientName = "Tamberlo";
constexpr const char* kStreamName = "Voice prompt";

struct SimpleFree {
  void operator()(pa_simple* stream) const { pa_simple_free(stream); }
};
using Stream = std::unique_ptr<pa_simple, SimpleFree>;

// A server that is not there, or went away, is no sound output; anything
// else is the server's refusal of this sound.
bool MeansNoServer(int error) {
  return error == PA_ERR_CONNECTIONREFUSED || error == PA_ERR_INVALIDSERVER || error == PA_ERR_CONNECTIONTERMINATED ||
         error == PA_ERR_TIMEOUT || error == PA_ERR_NOENTITY || error == PA_ERR_ACCESS;
}

// Mono at rate in sampleFormat, of bytes a sample.
Stream Open(std::uint32_t rate, pa_sample_format_t sampleFormat, std::uint32_t bytes) {
  const pa_sample_spec format{sampleFormat, rate, 1};
  pa_buffer_attr buffer{};
  buffer.maxlength = static_cast<std::uint32_t>(-1);
  // Counted in bytes: at 8000 Hz, 400 ms is 3200 samples, so 3200 bytes in 8 bits and 6400 in 16.
  // The fields set to -1 are left to the server.
  buffer.tlength = SamplesIn(kAheadMilliseconds, rate) * bytes;
  buffer.prebuf = static_cast<std::uint32_t>(-1);
  buffer.minreq = static_cast<std::uint32_t>(-1);
  buffer.fragsize = static_cast<std::uint32_t>(-1);
  int error = 0;
  pa_simple* stream =
      pa_simple_new(nullptr, kClientName, PA_STREAM_PLAYBACK, nullptr, kStreamName, &format, nullptr, &buffer, &error);
  if (stream != nullptr) return Stream(stream);
  if (MeansNoServer(error)) throw ENoSoundOutputError(pa_strerror(error));
  throw ESoundOutputError(
      "The sound output cannot play " + std::to_string(8 * bytes) + "-bit mono at " + std::to_string(rate) + " Hz",
      pa_strerror(error));
}

[[noreturn]] void Failed(int error) {
  throw ESoundOutputError("The sound output failed while playing", pa_strerror(error));
}

// The sound's bytes, handed on kWriteMilliseconds at a time.
Played PlayBytes(std::span<const std::uint8_t> sound, std::uint32_t rate, pa_sample_format_t format,
                 std::uint32_t bytes, const std::atomic<bool>& stop, const std::function<void()>& onOpened) {
  // Owned here, so the stream is freed on every way out, also when onOpened or Failed throws.
  const Stream stream = Open(rate, format, bytes);
  if (onOpened) onOpened();
  // A whole number of samples, so no write splits one: 320 bytes for 16 bits at 8000 Hz.
  const std::size_t step = std::size_t{SamplesIn(kWriteMilliseconds, rate)} * bytes;
  int error = 0;
  for (std::size_t at = 0; at < sound.size(); at += step) {
    if (stop) {
      pa_simple_flush(stream.get(), &error);
      return Played::kStopped;
    }
    const std::size_t count = std::min(step, sound.size() - at);
    // Waits while the server's buffer is full, which paces the loop to the sound.
    if (pa_simple_write(stream.get(), sound.data() + at, count, &error) < 0) Failed(error);
  }
  // Looked at once more, for a stop set during the last write: the drain below cannot be broken
  // off.
  if (stop) {
    pa_simple_flush(stream.get(), &error);
    return Played::kStopped;
  }
  if (pa_simple_drain(stream.get(), &error) < 0) Failed(error);
  return Played::kWhole;
}

}  // namespace

Played PlayAndWait(std::span<const std::uint8_t> samples, std::uint32_t rate, const std::atomic<bool>& stop,
                   const std::function<void()>& onOpened) {
  return PlayBytes(samples, rate, PA_SAMPLE_U8, 1, stop, onOpened);
}

Played PlayAndWait(std::span<const std::int16_t> samples, std::uint32_t rate, const std::atomic<bool>& stop,
                   const std::function<void()>& onOpened) {
  // The samples are viewed in place, not copied, so the format must be the machine's own byte
  // order.
  return PlayBytes(std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()), rate,
                   PA_SAMPLE_S16NE, 2, stop, onOpened);
}

}  // namespace tamberlo::sound
