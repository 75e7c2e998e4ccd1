#pragma once

// Fakes of the window's dialogs, error display and player, for tests that
// drive the handler steps or a whole window without a modal box or a sound.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "form_steps.h"

namespace tamberlo::window {

class FakeDialogs : public Dialogs {
 public:
  bool BrowseForFolder(const std::string& title, std::filesystem::path& folder) override {
    browseTitle = title;
    if (!nextFolder) return false;
    folder = *nextFolder;
    return true;
  }
  bool ExecuteSaveDialog(SaveDialogSettings& settings) override {
    ++saveDialogs;
    shown = settings;
    if (!nextSave) return false;
    settings.fileName = *nextSave;
    return true;
  }
  std::optional<std::filesystem::path> nextFolder;
  std::optional<std::filesystem::path> nextSave;
  std::string browseTitle;
  SaveDialogSettings shown;
  int saveDialogs = 0;
};

class RecordedErrors : public ErrorDisplay {
 public:
  void ShowError(const std::string& title, const std::string& message) override {
    titles.push_back(title);
    messages.push_back(message);
  }
  void ShowWarning(const std::string& title, const std::string& message) override {
    warningTitles.push_back(title);
    warnings.push_back(message);
  }
  // Answers with answer, after onQuestion has looked at the window behind.
  bool AskWarning(const std::string& title, const std::string& message) override {
    questionTitles.push_back(title);
    questions.push_back(message);
    if (onQuestion) onQuestion();
    return answer;
  }
  std::vector<std::string> titles;
  std::vector<std::string> messages;
  std::vector<std::string> warningTitles;
  std::vector<std::string> warnings;
  std::vector<std::string> questionTitles;
  std::vector<std::string> questions;
  bool answer = false;
  std::function<void()> onQuestion;
};

// Plays until stopped or until End(); with failure set, plays nothing and
// says so, as a player without a sound output does.
class FakePlayer : public Player {
 public:
  std::string Play(std::span<const std::uint8_t> samples, std::uint32_t rate) override {
    ++attempts;
    if (!failure.empty()) return failure;
    played.emplace_back(samples.begin(), samples.end());
    rates.push_back(rate);
    playing = true;
    return {};
  }
  void Stop() override {
    ++stops;
    playing = false;
  }
  bool Playing() const override { return playing; }
  // The recording has played to its end.
  void End() { playing = false; }

  std::string failure;
  std::vector<std::vector<std::uint8_t>> played;
  std::vector<std::uint32_t> rates;
  int attempts = 0;
  int stops = 0;
  bool playing = false;
};

}  // namespace tamberlo::window
