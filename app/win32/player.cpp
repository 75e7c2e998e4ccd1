#include "player.h"

#include <mmsystem.h>

#include "tamberlo/wav_format.h"

SystemSoundPlayer::~SystemSoundPlayer() { Stop(); }

void SystemSoundPlayer::Play(std::span<const std::uint8_t> samples, std::uint32_t rate) {
  Stop();
  wav_ = tamberlo::PlainWavFile(samples, rate);
  if (::PlaySoundW(reinterpret_cast<LPCWSTR>(wav_.data()), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT)) {
    endsAt_ = ::GetTickCount64() + samples.size() * 1000 / rate + 1;
  }
}

void SystemSoundPlayer::Stop() {
  ::PlaySoundW(nullptr, nullptr, 0);
  endsAt_ = 0;
}

bool SystemSoundPlayer::Playing() const { return ::GetTickCount64() < endsAt_; }
