#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "form_steps.h"

// Plays through the system's sound (PlaySound on a WAV made in memory),
// without waiting; when the system cannot play it, it says why.
class SystemSoundPlayer : public tamberlo::window::Player {
 public:
  ~SystemSoundPlayer() override;
  std::string Play(std::span<const std::uint8_t> samples, std::uint32_t rate) override;
  void Stop() override;
  bool Playing() const override;

 private:
  std::vector<std::uint8_t> wav_;  // PlaySound reads it while it plays
  ULONGLONG endsAt_ = 0;           // tick count when the sound is over
};
