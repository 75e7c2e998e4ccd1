#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "form_steps.h"

// Plays through the sound library's output, as tamberlo-cli play does, on
// a thread of its own so that the window never waits for a sound. Play
// returns once the output took the sound, or says why it did not.
class SystemSoundPlayer : public tamberlo::window::Player {
 public:
  SystemSoundPlayer() = default;
  ~SystemSoundPlayer() override;
  SystemSoundPlayer(const SystemSoundPlayer&) = delete;
  SystemSoundPlayer& operator=(const SystemSoundPlayer&) = delete;

  std::string Play(std::span<const std::uint8_t> samples, std::uint32_t rate) override;
  // 16-bit samples, a take as it was recorded, the same way.
  std::string PlayTake(std::span<const std::int16_t> samples, std::uint32_t rate);
  void Stop() override;
  bool Playing() const override;

 private:
  // Plays, calling its argument once the output took the sound.
  using Sound = std::function<void(const std::function<void()>& opened)>;
  std::string Start(Sound sound);
  // The worker: tells opened "" once the output took the sound, or why
  // not, and then plays it to its end or to a stop.
  void PlayToTheEnd(const Sound& sound, std::promise<std::string> opened);

  std::vector<std::uint8_t> samples_;  // read by the worker while it plays
  std::vector<std::int16_t> take_;
  std::atomic<bool> stop_ = false;
  std::atomic<bool> playing_ = false;
  std::thread worker_;
};
