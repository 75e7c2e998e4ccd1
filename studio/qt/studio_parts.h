#pragma once

// The desktop's parts behind the studio's interfaces: the open dialog,
// message boxes, the sound output, and what is remembered (QSettings).

#include <QSettings>

#include "dialogs.h"
#include "player.h"
#include "studio_steps.h"

class QWidget;

class StudioOpenDialog : public tamberlo::studio::StudioDialogs {
 public:
  void SetOwner(QWidget* owner) { owner_ = owner; }
  bool OpenList(const std::filesystem::path& start, std::filesystem::path& chosen) override;

 private:
  QWidget* owner_ = nullptr;
};

class StudioMessageBoxes : public tamberlo::studio::Messages {
 public:
  void ShowError(const std::string& title, const std::string& message) override { boxes_.ShowError(title, message); }
  void ShowWarning(const std::string& title, const std::string& message) override {
    boxes_.ShowWarning(title, message);
  }

 private:
  MessageBoxErrorDisplay boxes_;
};

// Device samples and takes through the window's own sound output.
class StudioPlayer : public tamberlo::studio::Player {
 public:
  std::string PlayDevice(std::span<const std::uint8_t> samples, std::uint32_t rate) override;
  std::string PlayTake(std::span<const std::int16_t> samples, std::uint32_t rate) override;
  void Stop() override { output_.Stop(); }
  bool Playing() const { return output_.Playing(); }

 private:
  SoundOutputPlayer output_;
};

class StudioSettings : public tamberlo::studio::Remembered {
 public:
  std::filesystem::path LastList() const override;
  void SetLastList(const std::filesystem::path& list) override;

 private:
  QSettings settings_{QStringLiteral("Tamberlo"), QStringLiteral("Tamberlo Studio")};
};
