#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// after windows.h
#include <mmsystem.h>

#include <memory>
#include <vector>

#include "tamberlo/message_text.h"
#include "tamberlo/sound_output.h"
#include "tamberlo/wav_format.h"

namespace tamberlo::sound {
namespace {

// Longer than the sound server holds what the output has handed on (40 ms
// was enough in every run measured under Wine).
constexpr std::uint32_t kSilenceAfterMilliseconds = 100;

std::string WaveOutText(MMRESULT result) {
  wchar_t text[MAXERRORLENGTH] = {};
  if (::waveOutGetErrorTextW(result, text, MAXERRORLENGTH) != MMSYSERR_NOERROR)
    return "error " + std::to_string(result);
  return EscapedName(std::filesystem::path(std::wstring(text)));
}

struct WaveOutClose {
  void operator()(HWAVEOUT__* out) const {
    ::waveOutReset(out);
    ::waveOutClose(out);
  }
};
using WaveOut = std::unique_ptr<HWAVEOUT__, WaveOutClose>;

// Mono at rate, of bytes samples: 1 (unsigned, 128 the zero level) or 2
// (signed).
WaveOut Open(std::uint32_t rate, std::uint16_t bytes) {
  if (::waveOutGetNumDevs() == 0) throw ENoSoundOutputError("the system has no wave output device");
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = rate;
  format.nAvgBytesPerSec = rate * bytes;
  format.nBlockAlign = bytes;
  format.wBitsPerSample = static_cast<WORD>(8 * bytes);
  HWAVEOUT out = nullptr;
  const MMRESULT result = ::waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
  if (result == MMSYSERR_NOERROR) return WaveOut(out);
  if (result == MMSYSERR_NODRIVER || result == MMSYSERR_BADDEVICEID) throw ENoSoundOutputError(WaveOutText(result));
  throw ESoundOutputError(
      "The sound output cannot play " + std::to_string(8 * bytes) + "-bit mono at " + std::to_string(rate) + " Hz",
      WaveOutText(result));
}

// A block the output reads in place and marks done once it has taken it.
class Block {
 public:
  Block(HWAVEOUT out, std::span<const std::uint8_t> samples) : out_(out) {
    header_.lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(samples.data()));
    header_.dwBufferLength = static_cast<DWORD>(samples.size());
    Check(::waveOutPrepareHeader(out_, &header_, sizeof header_));
  }
  // A block still queued is dropped first: the output must not write to it
  // once it is gone.
  ~Block() {
    if (!Done()) ::waveOutReset(out_);
    ::waveOutUnprepareHeader(out_, &header_, sizeof header_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  void Write() { Check(::waveOutWrite(out_, &header_, sizeof header_)); }
  // Set by the output's own thread.
  bool Done() const { return (static_cast<const volatile DWORD&>(header_.dwFlags) & WHDR_DONE) != 0; }

 private:
  static void Check(MMRESULT result) {
    if (result != MMSYSERR_NOERROR)
      throw ESoundOutputError("The sound output failed while playing", WaveOutText(result));
  }
  HWAVEOUT out_;
  WAVEHDR header_{};
};

}  // namespace

namespace {

// The sound's bytes at rate, of bytes-wide samples, then silence (bytes
// of silenceByte), as the outputs below ask.
Played PlayBytes(std::span<const std::uint8_t> sound, std::uint32_t rate, std::uint16_t bytes, std::uint8_t silenceByte,
                 const std::atomic<bool>& stop, const std::function<void()>& onOpened) {
  const WaveOut out = Open(rate, bytes);
  if (onOpened) onOpened();
  if (sound.empty()) return stop ? Played::kStopped : Played::kWhole;
  // The output calls a block done once it has handed it on (under Wine, to
  // the sound server, which still holds its last milliseconds), and a
  // closed output drops what is still held: the sound is followed by
  // silence, and is over once that is done.
  const std::vector<std::uint8_t> silence(std::size_t{SamplesIn(kSilenceAfterMilliseconds, rate)} * bytes, silenceByte);
  Block played(out.get(), sound);
  Block after(out.get(), silence);
  played.Write();
  after.Write();
  while (!after.Done()) {
    if (stop) {
      ::waveOutReset(out.get());  // drops what is queued and marks the blocks done
      return Played::kStopped;
    }
    ::Sleep(kWriteMilliseconds);
  }
  return Played::kWhole;
}

}  // namespace

Played PlayAndWait(std::span<const std::uint8_t> samples, std::uint32_t rate, const std::atomic<bool>& stop,
                   const std::function<void()>& onOpened) {
  return PlayBytes(samples, rate, 1, kZeroLevel, stop, onOpened);
}

Played PlayAndWait(std::span<const std::int16_t> samples, std::uint32_t rate, const std::atomic<bool>& stop,
                   const std::function<void()>& onOpened) {
  return PlayBytes(std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()), rate, 2, 0,
                   stop, onOpened);
}

}  // namespace tamberlo::sound
