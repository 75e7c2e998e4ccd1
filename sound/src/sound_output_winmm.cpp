#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// after windows.h
#include <mmsystem.h>

#include <memory>

#include "tamberlo/sound_output.h"
#include "tamberlo/text.h"

namespace tamberlo::sound {
namespace {

std::string WaveOutText(MMRESULT result) {
  wchar_t text[MAXERRORLENGTH] = {};
  if (::waveOutGetErrorTextW(result, text, MAXERRORLENGTH) != MMSYSERR_NOERROR)
    return "error " + std::to_string(result);
  return DisplayText(std::filesystem::path(std::wstring(text)));
}

struct WaveOutClose {
  void operator()(HWAVEOUT__* out) const {
    ::waveOutReset(out);
    ::waveOutClose(out);
  }
};
using WaveOut = std::unique_ptr<HWAVEOUT__, WaveOutClose>;

WaveOut Open(std::uint32_t rate) {
  if (::waveOutGetNumDevs() == 0) throw ENoSoundOutputError("the system has no wave output device");
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = rate;
  format.nAvgBytesPerSec = rate;
  format.nBlockAlign = 1;
  format.wBitsPerSample = 8;
  HWAVEOUT out = nullptr;
  const MMRESULT result = ::waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
  if (result == MMSYSERR_NOERROR) return WaveOut(out);
  if (result == MMSYSERR_NODRIVER || result == MMSYSERR_BADDEVICEID) throw ENoSoundOutputError(WaveOutText(result));
  throw ESoundOutputError("The sound output cannot play 8-bit mono at " + std::to_string(rate) + " Hz",
                          WaveOutText(result));
}

}  // namespace

Played PlayAndWait(std::span<const std::uint8_t> samples, std::uint32_t rate, const std::atomic<bool>& stop,
                   const std::function<void()>& onOpened) {
  const WaveOut out = Open(rate);
  if (onOpened) onOpened();
  if (samples.empty()) return stop ? Played::kStopped : Played::kWhole;
  // The output reads the samples in place; the header marks them done.
  WAVEHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(samples.data()));
  header.dwBufferLength = static_cast<DWORD>(samples.size());
  MMRESULT result = ::waveOutPrepareHeader(out.get(), &header, sizeof header);
  if (result == MMSYSERR_NOERROR) result = ::waveOutWrite(out.get(), &header, sizeof header);
  if (result != MMSYSERR_NOERROR) {
    ::waveOutUnprepareHeader(out.get(), &header, sizeof header);
    throw ESoundOutputError("The sound output failed while playing", WaveOutText(result));
  }
  Played played = Played::kWhole;
  const volatile DWORD& flags = header.dwFlags;  // set by the output's own thread
  while ((flags & WHDR_DONE) == 0) {
    if (stop) {
      ::waveOutReset(out.get());  // drops what is queued and marks the header done
      played = Played::kStopped;
      break;
    }
    ::Sleep(kWriteMilliseconds);
  }
  ::waveOutUnprepareHeader(out.get(), &header, sizeof header);
  return played;
}

}  // namespace tamberlo::sound
