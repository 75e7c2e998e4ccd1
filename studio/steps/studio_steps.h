#pragma once

// The studio's session, written once for every window toolkit: a view
// (Qt on Linux, Win32 on Windows) gives its fields, dialogs, messages,
// player and recorder through the interfaces below and calls the steps
// from its keys, menus and timer. Nothing leaves a step: each shows its
// own failure.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tamberlo/capture.h"
#include "tamberlo/list_build.h"
#include "tamberlo/list_status.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/take_checks.h"

namespace tamberlo::studio {

// The studio's name in captions and message titles.
inline constexpr const char* kStudioName = "Tamberlo Studio";

// A row of the prompt table as the view shows it.
struct PromptRow {
  std::string number;
  std::string name;
  std::string text;    // the language's _text, what the reader reads
  std::string state;   // "recorded", "placeholder", ... as status gives it ("" while not yet known)
  std::string length;  // of the recording's take, "1.25 s"; "" without one
  std::string checks;  // what the take's checks found, "clipped, too quiet"; "ok" for nothing
  std::string take;    // "take 2 of 3"; "" when the recording is no take
  bool operator==(const PromptRow&) const = default;
};

// A point of a waveform as the view draws it, in a box of any size: x from
// 0 (the first sample) to 1 (the last), y from 0 (full scale up) to 1
// (full scale down).
struct WavePoint {
  double x = 0;
  double y = 0.5;
  bool operator==(const WavePoint&) const = default;
};

// What the device will play of the selected prompt, as the report shows
// it: the waveform of its samples and its flags with their figures.
struct PromptSound {
  std::vector<WavePoint> waveform;  // none while not known, or when the device plays nothing
  std::vector<std::string> flags;   // "clipped (2 runs, 9 samples)", as tamberlo-cli report writes them
  std::string note;                 // what is not known yet, or "no flags"
  bool operator==(const PromptSound&) const = default;
};

// What the level meter shows while a take is recorded.
struct MeterReading {
  bool recording = false;
  double peakDbfs = -std::numeric_limits<double>::infinity();  // for silence too
  double rmsDbfs = -std::numeric_limits<double>::infinity();
  bool clipped = false;  // stays lit for the take
};

// A setting of the build, shown and set in one place: a text field, or a
// check box where flag.
struct OptionField {
  std::string key;    // "gain", "rate", ...
  std::string label;  // "Gain", "Rate (Hz)", ...
  std::string text;   // as set; "" for the default ("on" / "" for a flag)
  std::string hint;   // the default, or what empty means
  bool flag = false;
  bool operator==(const OptionField&) const = default;
};

class StudioFields {
 public:
  virtual ~StudioFields() = default;
  virtual void SetCaption(const std::string& text) = 0;
  virtual void SetLanguages(const std::vector<std::string>& items, int selected) = 0;
  virtual void SetRows(const std::vector<PromptRow>& rows) = 0;
  virtual void SetRow(int index, const PromptRow& row) = 0;
  virtual void SelectRow(int index) = 0;  // -1: none
  virtual void SetPromptText(const std::string& text) = 0;
  virtual void SetPromptSound(const PromptSound& sound) = 0;  // of the selected prompt
  virtual void SetMeter(const MeterReading& meter) = 0;
  virtual void SetOptions(const std::vector<OptionField>& options) = 0;
  // What just happened, or what stands in the way (no sound input).
  virtual void SetStatus(const std::string& text) = 0;
};

class StudioDialogs {
 public:
  virtual ~StudioDialogs() = default;
  // The list to open; false when cancelled. start is offered first.
  virtual bool OpenList(const std::filesystem::path& start, std::filesystem::path& chosen) = 0;
};

class Messages {
 public:
  virtual ~Messages() = default;
  virtual void ShowError(const std::string& title, const std::string& message) = 0;
  virtual void ShowWarning(const std::string& title, const std::string& message) = 0;
};

// Plays without blocking the window; "" when it plays, else why not in
// words that follow a colon (sound::kNoSoundOutputText).
class Player {
 public:
  virtual ~Player() = default;
  virtual std::string PlayDevice(std::span<const std::uint8_t> samples, std::uint32_t rate) = 0;  // 8-bit unsigned
  virtual std::string PlayTake(std::span<const std::int16_t> samples, std::uint32_t rate) = 0;
  virtual void Stop() = 0;
};

// The sound input, as sound::Capture gives it.
class Recorder {
 public:
  virtual ~Recorder() = default;
  virtual void Open() = 0;
  virtual std::string Problem() const = 0;
  virtual bool Listening() const = 0;  // what is said from now on arrives
  virtual void BeginTake() = 0;
  virtual bool TakeEnded() const = 0;
  virtual sound::Take EndTake() = 0;
  virtual void AbandonTake() = 0;
  virtual std::vector<std::int16_t> Recent() const = 0;
  virtual bool Clipped() const = 0;
};

// The system's capture behind the Recorder interface.
class CaptureRecorder : public Recorder {
 public:
  void Open() override { capture_.Open(); }
  std::string Problem() const override { return capture_.Problem(); }
  bool Listening() const override { return capture_.Listening(); }
  void BeginTake() override { capture_.BeginTake(); }
  bool TakeEnded() const override { return capture_.TakeEnded(); }
  sound::Take EndTake() override { return capture_.EndTake(); }
  void AbandonTake() override { capture_.AbandonTake(); }
  std::vector<std::int16_t> Recent() const override { return capture_.Recent(); }
  bool Clipped() const override { return capture_.Clipped(); }
  const sound::Capture& Capture() const { return capture_; }

 private:
  sound::Capture capture_;
};

// What the studio remembers from one start to the next.
class Remembered {
 public:
  virtual ~Remembered() = default;
  virtual std::filesystem::path LastList() const = 0;
  virtual void SetLastList(const std::filesystem::path& list) = 0;
};

class Backstage;

class StudioSteps {
 public:
  StudioSteps(StudioFields& fields, StudioDialogs& dialogs, Messages& messages, Player& player, Recorder& recorder,
              Remembered& remembered);
  ~StudioSteps();

  // The first content: the options, and the list given (with a language
  // word, or the list's first language), else the last one opened.
  void Start(const std::optional<std::filesystem::path>& list, const std::optional<std::string>& language);
  void OpenClick();
  void LanguageChosen(int index);
  void RowChosen(int index);
  void OptionChanged(const std::string& key, const std::string& text);

  // The keys, wherever the focus is in the main window.
  void SpaceKey();       // start a take; again: stop and keep it
  void EscapeKey();      // abandon the take in progress
  void EnterKey();       // play the prompt as the device will
  void ShiftEnterKey();  // play its take as recorded
  void DownKey();
  void UpKey();
  void NKey();        // the next prompt not recorded, wrapping to the top
  void LeftKey();     // the previous take becomes the recording
  void RightKey();    // the next take becomes the recording
  void DeleteKey();   // discard the take that is the recording
  void BuildClick();  // Ctrl+B
  // The window closes: a take in progress is kept, and takes waiting to
  // be written are tried once more. False when some are still waiting: a
  // second close leaves without them.
  bool Close();

  // Called by the view's timer at least 20 times a second: the meter, a
  // take the input ended, and what the backstage found since.
  void Tick();

  // For the view and the tests.
  bool Recording() const { return recording_; }
  int Selected() const { return selected_; }
  std::filesystem::path ListFile() const { return listFile_; }
  std::uint8_t Language() const { return language_; }
  std::filesystem::path ArchiveFile() const;
  std::filesystem::path HeaderFile() const;
  prompts::BuildOptions Options() const;
  bool Settled() const;              // not recording, and everything the backstage finds found
  std::size_t TakesWaiting() const;  // not yet written (a full disk)

  // Words of the keys, for the Help menu and the README.
  static const std::vector<std::pair<std::string, std::string>>& Keys();

 private:
  struct Row;
  struct MeasuredSound;
  template <typename Step>
  void ShowingFailure(Step step) noexcept;
  void Open(const std::filesystem::path& list, const std::optional<std::string>& language);
  void ReadList();
  void ShowLanguages();
  void ShowAll();
  void ShowRow(std::size_t index);
  void Select(int index);
  void ShowWhy(std::size_t index);  // why the prompt is not recorded, in the status line
  void StepTake(int direction);     // -1 the previous take, +1 the next, stopping at the ends
  void FinishTake(sound::Take take);
  void WritePendingTakes();
  void SetRecording(std::size_t index, int take);
  struct UnsavedCell;
  // Sets in the list every recording cell not yet set, the oldest first;
  // one the list cannot take now (held open by another program,
  // read-only) stays for the next save.
  void SaveCells();
  void SaveCell(const UnsavedCell& unsaved);
  std::string CellOf(std::size_t index) const;
  int CurrentTake(std::size_t index) const;
  double TrimLevel() const;
  void ShowInputProblem();
  // What is found of the prompts (prompt_findings.cpp): the states from the
  // list and its files at once, then off the window's thread the states as
  // status measures them, each take's checks and what the device plays.
  void Classify();
  prompts::ListTable TableWithout();  // the list without its rows
  void AskBackstage();                // for whatever is not found yet
  void AskStates(const std::vector<std::size_t>& indexes);
  void AskCheck(std::size_t index, int take);
  void AskSound(std::size_t index);
  void FoundState(const std::string& name, std::uint64_t ticket, const prompts::StatusCell& cell);
  void FoundCheck(const std::string& name, std::uint64_t ticket, int take, std::optional<takes::TakeCheck> check,
                  std::optional<double> placeholderSeconds);
  void FoundSound(const std::string& name, std::uint64_t ticket, MeasuredSound sound);
  void ShowSound();       // of the selected prompt
  void ShowFoundSound();  // when some arrived

  StudioFields& fields_;
  StudioDialogs& dialogs_;
  Messages& messages_;
  Player& player_;
  Recorder& recorder_;
  Remembered& remembered_;

  std::filesystem::path listFile_;
  std::string listText_;  // the bytes read, to compare before each write
  prompts::ListTable table_;
  std::uint8_t language_ = 0;
  std::vector<Row> rows_;
  int selected_ = -1;
  bool recording_ = false;
  int recordingRow_ = -1;
  std::string inputProblemShown_;
  std::map<std::string, std::string> options_;  // by key, as set
  struct PendingTake;
  std::vector<PendingTake> pending_;  // takes not yet written (a full disk)
  std::vector<UnsavedCell> unsaved_;  // cells not yet set in the list
  bool closingWithTakesWaiting_ = false;
  std::uint64_t tickets_ = 0;     // of the jobs asked of the backstage
  std::uint64_t playTicket_ = 0;  // of the last Enter
  bool askBackstage_ = false;     // something may not be found yet
  bool showSound_ = false;        // a sound arrived
  // Last: its worker ends before anything it was given goes.
  std::unique_ptr<Backstage> backstage_;
};

}  // namespace tamberlo::studio
