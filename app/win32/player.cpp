#include "player.h"

#include <mmsystem.h>

#include "tamberlo/wav_format.h"

SystemSoundPlayer::~SystemSoundPlayer() { Stop(); }

std::string SystemSoundPlayer::Play(std::span<const std::uint8_t> samples, std::uint32_t rate) {
  Stop();
  // Asked first: played without waiting, a sound with nowhere to go is not
  // always refused.
  if (::waveOutGetNumDevs() == 0) return tamberlo::window::kNoSoundOutput;
  wav_ = tamberlo::PlainWavFile(samples, rate);
  if (!::PlaySoundW(reinterpret_cast<LPCWSTR>(wav_.data()), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT)) {
    return "the system's sound refused to play it";
  }
  endsAt_ = ::GetTickCount64() + samples.size() * 1000 / rate + 1;
  return {};
}

void SystemSoundPlayer::Stop() {
  ::PlaySoundW(nullptr, nullptr, 0);
  endsAt_ = 0;
}

bool SystemSoundPlayer::Playing() const { return ::GetTickCount64() < endsAt_; }
