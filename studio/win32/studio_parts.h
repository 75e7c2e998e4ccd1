#pragma once

// The system's parts behind the studio's interfaces on Windows: the open
// dialog, message boxes, the wave output (on a thread of its own), and
// what is remembered (the current user's registry).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "dialogs.h"
#include "player.h"
#include "studio_steps.h"

class StudioOpenDialog : public tamberlo::studio::StudioDialogs {
 public:
  void SetOwner(HWND owner) { owner_ = owner; }
  bool OpenList(const std::filesystem::path& start, std::filesystem::path& chosen) override;

 private:
  HWND owner_ = nullptr;
};

class StudioMessageBoxes : public tamberlo::studio::Messages {
 public:
  void SetOwner(HWND owner) { boxes_.SetOwner(owner); }
  void ShowError(const std::string& title, const std::string& message) override { boxes_.ShowError(title, message); }
  void ShowWarning(const std::string& title, const std::string& message) override {
    boxes_.ShowWarning(title, message);
  }

 private:
  MessageBoxErrorDisplay boxes_;
};

class StudioPlayer : public tamberlo::studio::Player {
 public:
  std::string PlayDevice(std::span<const std::uint8_t> samples, std::uint32_t rate) override {
    return output_.Play(samples, rate);
  }
  std::string PlayTake(std::span<const std::int16_t> samples, std::uint32_t rate) override {
    return output_.PlayTake(samples, rate);
  }
  void Stop() override { output_.Stop(); }

 private:
  SystemSoundPlayer output_;
};

// The last list, under HKEY_CURRENT_USER\Software\Tamberlo\Studio.
class StudioSettings : public tamberlo::studio::Remembered {
 public:
  std::filesystem::path LastList() const override;
  void SetLastList(const std::filesystem::path& list) override;
};
