/*
 * Stands in for the six interfaces StudioSteps is constructed with, so a whole session runs
 * without a window, sound hardware or saved settings. What the steps send lands in public members
 * that a test reads afterwards; what they ask for comes from members the test sets beforehand.
 * Nothing here takes a lock, so the steps' calls and the test's own reads belong on one thread.
 */
#pragma once

// The studio's parts behind its interfaces, as tests give them: what the
// view was told, dialogs and messages that never wait for a person, a
// player that keeps what it was given, and a recorder fed by the test.

#include <filesystem>
#include <string>
#include <vector>

#include "studio_steps.h"

namespace tamberlo::testing {

// Each setter overwrites the value before it, so a test sees the latest state, not how many
// updates led there.
class FakeStudioFields : public studio::StudioFields {
 public:
  void SetCaption(const std::string& text) override { caption = text; }
  void SetLanguages(const std::vector<std::string>& items, int chosen) override {
    languages = items;
    language = chosen;
  }
  void SetRows(const std::vector<studio::PromptRow>& all) override { rows = all; }
  // at() throws std::out_of_range for a row beyond the last SetRows; a negative index becomes a
  // huge one in the cast and throws too.
  void SetRow(int index, const studio::PromptRow& row) override { rows.at(static_cast<std::size_t>(index)) = row; }
  void SelectRow(int index) override { selected = index; }
  void SetPromptText(const std::string& text) override { promptText = text; }
  void SetPromptSound(const studio::PromptSound& shown) override { sound = shown; }
  void SetMeter(const studio::MeterReading& reading) override { meter = reading; }
  void SetOptions(const std::vector<studio::OptionField>& all) override { options = all; }
  void SetStatus(const std::string& text) override { status = text; }

  std::string caption;
  std::vector<std::string> languages;
  int language = -1;
  std::vector<studio::PromptRow> rows;
  // -1 until a row is selected. A test may write it to imitate a click, then check that the steps
  // put it back.
  int selected = -1;
  std::string promptText;
  studio::PromptSound sound;
  studio::MeterReading meter;
  std::vector<studio::OptionField> options;
  std::string status;
};

class FakeStudioDialogs : public studio::StudioDialogs {
 public:
  bool OpenList(const std::filesystem::path&, std::filesystem::path& chosen) override {
    // Assigned even when list is empty, so a false result also leaves chosen empty.
    chosen = list;
    return !list.empty();
  }
  std::filesystem::path list;
};

class FakeMessages : public studio::Messages {
 public:
  // Messages add up in order, so tests can count them and read the newest with back(); the first
  // argument is dropped.
  void ShowError(const std::string&, const std::string& message) override { errors.push_back(message); }
  void ShowWarning(const std::string&, const std::string& message) override { warnings.push_back(message); }
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

class FakePlayer : public studio::Player {
 public:
  std::string PlayDevice(std::span<const std::uint8_t> samples, std::uint32_t rate) override {
    // Copied, since a span does not own its samples. This happens even when reason reports a
    // failure.
    device.assign(samples.begin(), samples.end());
    deviceRate = rate;
    return reason;
  }
  std::string PlayTake(std::span<const std::int16_t> samples, std::uint32_t rate) override {
    take.assign(samples.begin(), samples.end());
    takeRate = rate;
    return reason;
  }
  // Keeps device and take, so what was played can still be compared afterwards.
  void Stop() override {}
  std::vector<std::uint8_t> device;
  std::uint32_t deviceRate = 0;
  std::vector<std::int16_t> take;
  std::uint32_t takeRate = 0;
  std::string reason;  // why nothing plays, or ""
};

// Hands over next as the take, at 48000 Hz; interruption as the input's
// end when ended is set during a take.
class FakeRecorder : public studio::Recorder {
 public:
  void Open() override { ++opens; }
  std::string Problem() const override { return problem; }
  bool Listening() const override { return problem.empty(); }
  void BeginTake() override { recording = true; }
  // ended has no effect outside a take, and stays set until the test clears it.
  bool TakeEnded() const override { return recording && ended; }
  sound::Take EndTake() override {
    recording = false;
    // next is copied, not moved out: a further take without a new next gives the same samples.
    return {next, 48000, 0, ended ? interruption : ""};
  }
  void AbandonTake() override { recording = false; }
  std::vector<std::int16_t> Recent() const override { return recent; }
  bool Clipped() const override { return clipped; }

  int opens = 0;
  std::string problem;
  bool recording = false;
  bool ended = false;
  std::string interruption;
  std::vector<std::int16_t> next;
  std::vector<std::int16_t> recent;  // what the meter shows
  bool clipped = false;
};

class FakeRemembered : public studio::Remembered {
 public:
  // Empty until a list is set. Two StudioSteps sharing this object let the second reopen the first
  // one's list.
  std::filesystem::path LastList() const override { return last; }
  void SetLastList(const std::filesystem::path& list) override { last = list; }
  std::filesystem::path last;
};

}  // namespace tamberlo::testing
