/*
 * Plays samples through PulseAudio's blocking simple interface. Open connects with a 400 ms buffer
 * and sorts a failure into no output or a refused sound; PlayAndWait then writes 20 ms at a time
 * and looks at stop before each write. The Stream it holds frees the connection on every way out,
 * a throw included.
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

Stream Open(std::uint32_t rate) {
  const pa_sample_spec format{PA_SAMPLE_U8, rate, 1};
  pa_buffer_attr buffer{};
  buffer.maxlength = static_cast<std::uint32_t>(-1);
  // PulseAudio counts this in bytes, which equal samples in 8-bit mono: 400 ms at 8000 Hz are
  // 3200. The fields set to -1 are left to the server.
  buffer.tlength = SamplesIn(kAheadMilliseconds, rate);
  buffer.prebuf = static_cast<std::uint32_t>(-1);
  buffer.minreq = static_cast<std::uint32_t>(-1);
  buffer.fragsize = static_cast<std::uint32_t>(-1);
  int error = 0;
  pa_simple* stream =
      pa_simple_new(nullptr, kClientName, PA_STREAM_PLAYBACK, nullptr, kStreamName, &format, nullptr, &buffer, &error);
  if (stream != nullptr) return Stream(stream);
  if (MeansNoServer(error)) throw ENoSoundOutputError(pa_strerror(error));
  throw ESoundOutputError("The sound output cannot play 8-bit mono at " + std::to_string(rate) + " Hz",
                          pa_strerror(error));
}

[[noreturn]] void Failed(int error) {
  throw ESoundOutputError("The sound output failed while playing", pa_strerror(error));
}

}  // namespace

Played PlayAndWait(std::span<const std::uint8_t> samples, std::uint32_t rate, const std::atomic<bool>& stop,
                   const std::function<void()>& onOpened) {
  const Stream stream = Open(rate);
  if (onOpened) onOpened();
  const std::size_t step = SamplesIn(kWriteMilliseconds, rate);
  int error = 0;
  // At 8000 Hz a step is 160 samples; the last write may be shorter. A write blocks while the
  // buffer is full, which paces the loop.
  for (std::size_t at = 0; at < samples.size(); at += step) {
    if (stop) {
      pa_simple_flush(stream.get(), &error);
      return Played::kStopped;
    }
    const std::size_t count = std::min(step, samples.size() - at);
    if (pa_simple_write(stream.get(), samples.data() + at, count, &error) < 0) Failed(error);
  }
  // Catches a stop set during the last write or, with no samples, before the loop.
  if (stop) {
    pa_simple_flush(stream.get(), &error);
    return Played::kStopped;
  }
  // Without the drain, freeing the stream would cut off what is still queued.
  if (pa_simple_drain(stream.get(), &error) < 0) Failed(error);
  return Played::kWhole;
}

}  // namespace tamberlo::sound
