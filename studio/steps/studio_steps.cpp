/*
 * Carries out what a user does in the studio window: opening a prompt list, recording takes,
 * choosing between them, playing prompts and building the bank. Key and click handlers run their
 * work through ShowingFailure, so an error becomes a message and not an exception in the caller. A
 * finished take goes to disk first, then its name goes through SetRecording, SaveCells and
 * SaveCell into the list file, which is read back into table_ and rows_. Those two run parallel by
 * index, and selected_ is -1 when no prompt is chosen. Slow work runs on the backstage's workers
 * and hands back a closure, which Tick or Close runs through Deliver.
 */
#include "studio_steps.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "backstage.h"
#include "studio_row.h"
#include "tamberlo/errors.h"
#include "tamberlo/gain.h"
#include "tamberlo/list_cells.h"
#include "tamberlo/message_text.h"
#include "tamberlo/playback.h"
#include "tamberlo/processors.h"
#include "tamberlo/settings.h"
#include "tamberlo/speech.h"
#include "tamberlo/takes.h"

namespace tamberlo::studio {

// A recording cell still to be written into the list file. An empty cell is a real value here: it
// clears the prompt's recording. The language travels with it because language_ may have changed
// by the time it is written.
struct StudioSteps::UnsavedCell {
  std::string prompt;
  std::uint8_t language = 0;
  std::string cell;
};

// A take whose file could not be written. Its samples exist only in memory until WritePendingTakes
// succeeds, which is why Close counts these before letting the window go.
struct StudioSteps::PendingTake {
  std::string prompt;
  std::uint8_t language = 0;
  sound::Take take;
};

namespace {

// One field of the settings panel. The key is also the key into options_, so Options, ArchiveFile
// and HeaderFile must look up the same spelling. A flag has no text to parse: it is on when its
// stored text is not empty.
struct OptionDescription {
  const char* key;
  const char* label;
  const char* hint;
  bool flag;
};

// The build's settings, with build's defaults: empty is the default.
constexpr OptionDescription kOptionDescriptions[] = {
    {"gain", "Gain", "1.0, the prepared level", false},
    {"rate", "Rate (Hz)", "8000", false},
    {"trim", "Trim (dBFS)", "off (takes are checked at -45)", false},
    {"loudness", "Loudness (LUFS)", "off", false},
    {"peak", "Peak (dBFS)", "off (-1 with a loudness)", false},
    {"fade", "Fade (ms)", "5", false},
    {"dither", "Dither", "off", true},
    {"voice", "Voice", "the language's own", false},
    {"speed", "Speed (words a minute)", "175", false},
    {"pitch", "Pitch", "50", false},
    {"bank", "Bank", "LIST.LANGUAGE.tb beside the list", false},
    {"header", "Header", "LIST.h beside the list", false},
};

// Returns null for an unknown key, which OptionChanged takes as a request just to show the fields.
const OptionDescription* FindOption(const std::string& key) {
  for (const OptionDescription& option : kOptionDescriptions) {
    if (key == option.key) return &option;
  }
  return nullptr;
}

// The backstage's work of building, finished before the window closes.
constexpr const char* kBuildWork = "build";

// Enough to find a few hundred prompts' states and sounds in seconds.
constexpr std::size_t kBackstageWorkers = 4;

// Half the processors, held between 1 and 4: one processor gives 0, raised to 1; six give 3;
// sixteen give 8, lowered to 4.
std::size_t BackstageWorkers() {
  // Beside the window and the sound input, without taking the machine.
  return std::clamp<std::size_t>(UsableProcessors() / 2, 1, kBackstageWorkers);
}

// Strips spaces and tabs only, from both ends: " 8000 " starts at 1 and ends at 4, so four
// characters are kept. Text that is all blanks comes back empty, which the callers treat as a
// setting left at its default.
std::string Trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// A number setting: nothing when empty; ERangeError saying why for text
// out of its range.
std::optional<double> NumberOf(const std::string& text, const Range& range) {
  if (Trimmed(text).empty()) return std::nullopt;
  return range.FromText(text);
}

// "1.25 s" whatever the locale (the view's toolkit sets the user's), as
// the report writes its figures.
std::string SecondsText(double seconds) {
  // to_chars writes no terminating zero, so the string is made from the range up to end.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 2).ptr;
  return std::string(text, end) + " s";
}

std::string LanguageWords(const std::vector<std::uint8_t>& languages) {
  std::string words;
  for (const std::uint8_t code : languages) words += (words.empty() ? "" : ", ") + std::string(LanguageOf(code).word);
  return words;
}

}  // namespace

// The five collaborators and the remembered settings are held by reference and must outlive this
// object.
StudioSteps::StudioSteps(StudioFields& fields, StudioDialogs& dialogs, Messages& messages, Player& player,
                         Recorder& recorder, Remembered& remembered)
    : fields_(fields),
      dialogs_(dialogs),
      messages_(messages),
      player_(player),
      recorder_(recorder),
      remembered_(remembered),
      backstage_(std::make_unique<Backstage>(BackstageWorkers())) {}

// Defined here and not in the header because UnsavedCell and PendingTake are complete types only
// in this file, and destroying containers of them needs the full types.
StudioSteps::~StudioSteps() = default;

// Text for the user only. What a key does is decided by the matching Key method below, so a change
// there needs its line changed here too.
const std::vector<std::pair<std::string, std::string>>& StudioSteps::Keys() {
  static const std::vector<std::pair<std::string, std::string>> keys = {
      {"Space", "start a take; Space again stops it and keeps it"},
      {"Escape", "abandon the take being recorded"},
      {"Enter", "play the prompt as the device will"},
      {"Shift+Enter", "play the take as recorded"},
      {"Down / Up", "the next / previous prompt"},
      {"N", "the next prompt not recorded in this language"},
      {"Left / Right", "the previous / next take of the prompt becomes its recording"},
      {"Delete", "discard the take (moved to takes/LANGUAGE/discarded/)"},
      {"Ctrl+B", "build the bank and the header"},
  };
  return keys;
}

// Runs a step and shows whatever it throws. Calls may nest: an inner one shows its own failure and
// returns normally, so the outer step goes on. Open relies on this when it calls NKey, and Start
// when it calls OptionChanged.
template <typename Step>
void StudioSteps::ShowingFailure(Step step) noexcept {
  try {
    step();
  } catch (...) {
    const std::string message = CurrentExceptionShown();
    try {
      messages_.ShowError(kStudioName, message);
    } catch (...) {
      // Showing the failure must not become a failure of its own.
    }
  }
}

void StudioSteps::Start(const std::optional<std::filesystem::path>& list, const std::optional<std::string>& language) {
  ShowingFailure([&] {
    fields_.SetCaption(kStudioName);
    // An empty key matches no option, so this only fills the settings fields before any list is
    // open.
    OptionChanged("", "");
    std::error_code ec;
    if (list) {
      Open(*list, language);
    } else if (const std::filesystem::path last = remembered_.LastList();
               !last.empty() && std::filesystem::is_regular_file(last, ec)) {
      Open(last, std::nullopt);
    }
  });
}

void StudioSteps::OpenClick() {
  ShowingFailure([&] {
    std::filesystem::path chosen;
    const std::filesystem::path start = listFile_.empty() ? remembered_.LastList() : listFile_;
    if (dialogs_.OpenList(start, chosen)) Open(chosen, std::nullopt);
  });
}

// Replaces the open list. Reading, parsing and the language check come before any member is
// replaced, so a list that is refused leaves the one before it open and usable. Without a language
// the first one the list has columns for is taken.
void StudioSteps::Open(const std::filesystem::path& list, const std::optional<std::string>& language) {
  // A take in progress is kept, with the list it belongs to.
  if (recording_) FinishTake(recorder_.EndTake());
  const std::string text = prompts::ReadListText(list);
  // A bare file name has an empty parent path; "." keeps the paths built from the folder relative
  // to the working directory.
  const std::filesystem::path folder = list.parent_path().empty() ? "." : list.parent_path();
  prompts::ListTable table = prompts::ParseListTable(text, EscapedName(list), folder);
  // The check must stay ahead of front() below, which needs at least one language.
  if (table.languages.empty()) {
    throw prompts::EPromptListError(EscapedName(list) + ": the list has no language's columns (" +
                                    prompts::RecordingColumn(kDefaultLanguage) + ", " +
                                    prompts::TextColumn(kDefaultLanguage) + ", ...)");
  }
  std::uint8_t chosen = table.languages.front();
  if (language) {
    const tamberlo::Language* found = FindLanguage(*language);
    if (found == nullptr ||
        std::find(table.languages.begin(), table.languages.end(), found->code) == table.languages.end()) {
      throw prompts::EPromptListError(EscapedName(list) + " has no columns for " +
                                      Quoted(EscapeControlCharacters(*language)) + "; it has " +
                                      LanguageWords(table.languages));
    }
    chosen = found->code;
  }
  // Cells the list before could not take yet: tried once more, else its
  // takes stay kept without it naming them.
  if (!unsaved_.empty()) {
    try {
      SaveCells();
    } catch (const Exception& e) {
      messages_.ShowWarning(kStudioName, e.Message() + ". The takes are kept, but the list does not name them.");
    }
    unsaved_.clear();
  }
  listFile_ = list;
  listText_ = text;
  table_ = std::move(table);
  language_ = chosen;
  backstage_->DropWaiting();
  // ReadList carries rows over by prompt name. Clearing them first keeps a prompt of the same name
  // in the list before from lending its state and checks to this one.
  rows_.clear();
  ReadList();
  // Stored as an absolute path so that it still leads to the list when the studio is started from
  // another folder.
  remembered_.SetLastList(std::filesystem::absolute(list));
  ShowLanguages();
  fields_.SetCaption(std::string(kStudioName) + " - " + EscapedName(list.filename()));
  // The input runs from now on, so that a take reaches back before its key.
  recorder_.Open();
  ShowAll();
  // With nothing selected NKey searches from the first row. It leaves selected_ at -1 when every
  // prompt is recorded, and then the first row is chosen instead.
  selected_ = -1;
  NKey();
  if (selected_ < 0 && !rows_.empty()) Select(0);
  AskBackstage();
  ShowInputProblem();
}

// Rebuilds rows_ in the order of table_.rows while keeping what was already found out about each
// prompt. The old rows are moved into a map by name and taken back by name, so a row survives a
// list whose lines were reordered. The takes come from the disk each time, not from the old row.
void StudioSteps::ReadList() {
  std::map<std::string, Row> known;
  for (Row& row : rows_) known.emplace(row.name, std::move(row));
  rows_.clear();
  const std::map<std::string, std::vector<int>> everyTake = takes::EveryKeptTake(table_.folder, language_);
  for (const prompts::ListRow& listed : table_.rows) {
    Row row;
    if (const auto found = known.find(listed.name); found != known.end()) row = std::move(found->second);
    row.name = listed.name;
    const auto own = listed.cells.find(language_);
    const prompts::LanguageCells cells = own == listed.cells.end() ? prompts::LanguageCells{} : own->second;
    // The old row still holds its former cells here, which is why they are compared before being
    // overwritten. Any changed cell makes the row forget what was found for it, but the checks of
    // the takes go only when the text or the speech changed: stepping from one take to another
    // keeps them.
    if (cells.recording != row.cells.recording || cells.text != row.cells.text || cells.speech != row.cells.speech) {
      row.Forget();
    }
    if (cells.text != row.cells.text || cells.speech != row.cells.speech) row.ForgetChecks();
    row.cells = cells;
    const auto kept = everyTake.find(listed.name);
    row.takes = kept == everyTake.end() ? std::vector<int>{} : kept->second;
    rows_.push_back(std::move(row));
  }
  Classify();
  askBackstage_ = true;
}

void StudioSteps::ShowLanguages() {
  std::vector<std::string> words;
  for (const std::uint8_t code : table_.languages) words.emplace_back(LanguageOf(code).word);
  fields_.SetLanguages(words, static_cast<int>(std::find(table_.languages.begin(), table_.languages.end(), language_) -
                                               table_.languages.begin()));
}

// Rows hold one language's cells, takes and states, so a change of language drops them all and
// reads them afresh, then selects as Open does.
void StudioSteps::LanguageChosen(int index) {
  ShowingFailure([&] {
    if (index < 0 || static_cast<std::size_t>(index) >= table_.languages.size()) return;
    // The take goes on in its language: the view shows that one again.
    if (recording_) {
      ShowLanguages();
      return;
    }
    language_ = table_.languages[static_cast<std::size_t>(index)];
    backstage_->DropWaiting();
    rows_.clear();
    ReadList();
    ShowAll();
    selected_ = -1;
    NKey();
    if (selected_ < 0 && !rows_.empty()) Select(0);
  });
}

void StudioSteps::RowChosen(int index) {
  ShowingFailure([&] {
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return;
    // The take goes on for its prompt: the view shows that one again.
    if (recording_) {
      fields_.SelectRow(selected_);
      return;
    }
    Select(index);
  });
}

// The index must be valid for both rows_ and table_.rows; callers check it. Selecting the same row
// again is useful: SetRecording does it to refresh the text, the reason and the sound.
void StudioSteps::Select(int index) {
  selected_ = index;
  fields_.SelectRow(index);
  const auto& cells = table_.rows[static_cast<std::size_t>(index)].cells;
  const auto own = cells.find(language_);
  fields_.SetPromptText(own == cells.end() ? "" : own->second.text);
  ShowWhy(static_cast<std::size_t>(index));
  backstage_->Prefer(rows_[static_cast<std::size_t>(index)].name);
  ShowSound();
}

// Says why a prompt is in its state. Recorded prompts and placeholders are left out, so selecting
// one keeps the status line as it was.
void StudioSteps::ShowWhy(std::size_t index) {
  const prompts::StatusCell& status = rows_[index].status;
  if (status.state == prompts::CellState::kRecorded || status.state == prompts::CellState::kPlaceholder) return;
  fields_.SetStatus(rows_[index].name + " is " + prompts::CellStateWord(status.state) + ": " + status.detail);
}

std::string StudioSteps::CellOf(std::size_t index) const {
  const auto& cells = table_.rows[index].cells;
  const auto own = cells.find(language_);
  return own == cells.end() ? "" : own->second.recording;
}

// The number of the take the list names, or 0 when its cell names none of the files kept for the
// prompt. Callers use 0 as "no take", as SetRecording does for clearing the cell.
int StudioSteps::CurrentTake(std::size_t index) const {
  const int number = takes::TakeNumberOf(CellOf(index), language_, rows_[index].name);
  const auto& kept = rows_[index].takes;
  return std::find(kept.begin(), kept.end(), number) != kept.end() ? number : 0;
}

// The level is needed even when trimming is off, so an empty setting falls back to a default here,
// whereas Options leaves it unset and the build does not trim.
double StudioSteps::TrimLevel() const {
  const auto trim = options_.find("trim");
  const std::optional<double> set = trim == options_.end() ? std::nullopt : NumberOf(trim->second, kTrimRange);
  return set.value_or(kDefaultTrimDbfs);
}

// SetRows gives the view its rows with number, name and text; ShowRow then fills in the rest,
// addressing each by the same index. It is needed whenever the number of rows may have changed.
void StudioSteps::ShowAll() {
  std::vector<PromptRow> shown;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const prompts::ListRow& listed = table_.rows[i];
    const auto own = listed.cells.find(language_);
    shown.push_back({std::to_string(listed.number), listed.name, own == listed.cells.end() ? "" : own->second.text, "",
                     "", "", ""});
  }
  fields_.SetRows(shown);
  for (std::size_t i = 0; i < rows_.size(); ++i) ShowRow(i);
}

void StudioSteps::ShowRow(std::size_t index) {
  const prompts::ListRow& listed = table_.rows[index];
  const Row& row = rows_[index];
  const auto own = listed.cells.find(language_);
  PromptRow shown{
      std::to_string(listed.number), listed.name, own == listed.cells.end() ? "" : own->second.text, "", "", "", ""};
  shown.state = prompts::CellStateWord(row.status.state);
  if (const int take = CurrentTake(index); take != 0) {
    // Counts places among the kept takes and not file numbers, because discarding leaves gaps:
    // with takes 1, 3 and 4 kept, take 3 is at position 1 and reads "take 2 of 3".
    const auto position = std::find(row.takes.begin(), row.takes.end(), take) - row.takes.begin();
    shown.take = "take " + std::to_string(position + 1) + " of " + std::to_string(row.takes.size());
    // Length and checks stay blank until this take has been measured.
    if (const auto check = row.checks.find(take); check != row.checks.end()) {
      shown.length = SecondsText(check->second.seconds);
      shown.checks = check->second.findings.empty() ? "ok" : takes::FindingsText(check->second.findings);
    }
  }
  fields_.SetRow(static_cast<int>(index), shown);
}

// Refreshes the sound once after a round of deliveries, however many of them asked for it.
void StudioSteps::ShowFoundSound() {
  if (showSound_ && selected_ >= 0) ShowSound();
  showSound_ = false;
}

// The periodic step that brings the workers' results to the window and watches a running take. A
// failed delivery ends this round after the sound is shown; the meter and the rest follow at the
// next tick.
void StudioSteps::Tick() {
  ShowingFailure([&] {
    try {
      backstage_->Deliver();
    } catch (...) {
      ShowFoundSound();
      throw;
    }
    ShowFoundSound();
    if (askBackstage_) AskBackstage();
    ShowInputProblem();
    if (recording_) {
      const takes::MeterLevel level = takes::MeterLevelOf(recorder_.Recent());
      fields_.SetMeter({true, level.peakDbfs, level.rmsDbfs, recorder_.Clipped()});
      // The recorder can end a take by itself; it is then finished just as if Space had been
      // pressed.
      if (recorder_.TakeEnded()) FinishTake(recorder_.EndTake());
    }
  });
}

std::size_t StudioSteps::TakesWaiting() const { return pending_.size(); }

// Returns whether the window may go. The order matters: a running take is finished, a requested
// build is completed and reported, and then takes and cells still waiting get another try.
bool StudioSteps::Close() {
  bool close = true;
  ShowingFailure([&] {
    if (recording_) FinishTake(recorder_.EndTake());
    // A bank asked for is built before the window goes, and what came of
    // it said; nothing else found is wanted any more.
    backstage_->FinishOnly(Backstage::kEveryPrompt, kBuildWork);
    // Caught separately so that a failed build is shown without skipping the saving below.
    try {
      backstage_->Deliver();
    } catch (...) {
      messages_.ShowError(kStudioName, CurrentExceptionShown());
    }
    if (pending_.empty() && unsaved_.empty()) return;
    try {
      WritePendingTakes();
      SaveCells();
    } catch (const Exception& e) {
      // The first failure keeps the window open and warns; a failure at a later close returns with
      // close still true, so the user can always leave.
      if (closingWithTakesWaiting_) return;
      closingWithTakesWaiting_ = true;
      close = false;
      if (pending_.empty()) {
        throw EStreamError(e.Message() +
                           ". The takes are kept, but the list would not name them; close again to "
                           "leave it so");
      }
      throw EStreamError(std::to_string(pending_.size()) +
                         " take(s) could not be written and would be lost; make room for them, or close again to "
                         "leave without them");
    }
  });
  return close;
}

// Called at every tick, so it writes only when the problem has changed; otherwise it would keep
// replacing other status messages. When a problem goes away the status is emptied once.
void StudioSteps::ShowInputProblem() {
  const std::string problem = recorder_.Problem();
  if (problem == inputProblemShown_) return;
  inputProblemShown_ = problem;
  fields_.SetStatus(problem.empty() ? "" : WithFullStop(problem + "; everything but recording works"));
}

void StudioSteps::SpaceKey() {
  ShowingFailure([&] {
    if (selected_ < 0) return;
    if (recording_) {
      FinishTake(recorder_.EndTake());
      return;
    }
    // Takes still in memory are written before another is begun. If that fails again the exception
    // stops here, and no new take starts.
    WritePendingTakes();
    if (const std::string problem = recorder_.Problem(); !problem.empty()) {
      recorder_.Open();  // the server may be back
      if (const std::string still = recorder_.Problem(); !still.empty()) throw sound::ESoundInputError(still);
    }
    player_.Stop();
    ++playTicket_;  // what was asked to play before stays silent
    recorder_.BeginTake();
    // Set only after BeginTake has returned, so a recorder that throws does not leave the studio
    // believing it is recording.
    recording_ = true;
    recordingRow_ = selected_;
    fields_.SetStatus("Recording " + rows_[static_cast<std::size_t>(selected_)].name +
                      ": Space stops and keeps the take, Escape abandons it");
  });
}

void StudioSteps::EscapeKey() {
  ShowingFailure([&] {
    if (!recording_) return;
    recorder_.AbandonTake();
    recording_ = false;
    fields_.SetMeter({});
    fields_.SetStatus("The take was abandoned; nothing was saved");
  });
}

// Keeps a take in three steps: its file, the row's takes, then the list's cell. It uses
// recordingRow_, the row chosen when the take began. If the file cannot be written the samples
// move to pending_, and the exception tells the user.
void StudioSteps::FinishTake(sound::Take take) {
  // Cleared before anything can throw, since most keys do nothing while it is set.
  recording_ = false;
  fields_.SetMeter({});
  const auto index = static_cast<std::size_t>(recordingRow_);
  // A copy, because SetRecording may rebuild rows_ while the name is still needed for the messages
  // below.
  const std::string name = rows_[index].name;
  if (take.samples.empty()) {
    throw sound::ESoundInputError(take.interruption.empty() ? "The take is empty: nothing came from the sound input"
                                                            : take.interruption);
  }
  int number = 0;
  try {
    number = takes::SaveTake(table_.folder, language_, name, take.samples, take.rate);
  } catch (const Exception& e) {
    pending_.push_back({name, language_, std::move(take)});
    fields_.SetStatus("A take of " + name + " waits to be written");
    throw EStreamError("The take of " + name + " could not be written (" + e.MessageWithDetail() +
                       "). It is kept and written at the next take or build; make room for it");
  }
  Row& row = rows_[index];
  // Read before the cell is saved, so that the new take is shown even if writing the list fails.
  row.takes = takes::KeptTakes(table_.folder, language_, name);
  fields_.SetStatus("Kept " + takes::RecordingCell(language_, name, number));
  SetRecording(index, number);
  // An interrupted take with samples is kept like any other; the exception comes last and only
  // reports the interruption.
  if (!take.interruption.empty()) {
    throw sound::ESoundInputError(take.interruption + "; the take so far is kept as " +
                                  takes::RecordingCell(language_, name, number));
  }
}

void StudioSteps::WritePendingTakes() {
  while (!pending_.empty()) {
    PendingTake& next = pending_.front();
    const int number = takes::SaveTake(table_.folder, next.language, next.prompt, next.take.samples, next.take.rate);
    // Copied because erasing the entry ends the life of what next refers to.
    const std::string prompt = next.prompt;
    const std::uint8_t language = next.language;
    // Removed as soon as its file exists. SetRecording may throw, and an entry still waiting would
    // then be written a second time as another take.
    pending_.erase(pending_.begin());
    const auto row = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.name == prompt; });
    // SetRecording works by row index and in language_, so it can be called only for a prompt of
    // the language now shown.
    if (language == language_ && row != rows_.end())
      SetRecording(static_cast<std::size_t>(row - rows_.begin()), number);
  }
}

// Makes a take the prompt's recording, or clears it when take is 0. The cell is queued in unsaved_
// before the list is written, so a list that is locked for the moment does not lose the choice.
// The view is refreshed afterwards.
void StudioSteps::SetRecording(std::size_t index, int take) {
  const std::string name = rows_[index].name;
  const std::string cell = take == 0 ? "" : takes::RecordingCell(language_, name, take);
  // One waiting cell for each prompt and language: stepping from take 2 to 3 to 4 with a read-only
  // list leaves only take 4 to be written.
  std::erase_if(unsaved_, [&](const UnsavedCell& u) { return u.prompt == name && u.language == language_; });
  unsaved_.push_back({name, language_, cell});
  try {
    SaveCells();
  } catch (const Exception& e) {
    // Whatever stops the cell from being set, the take stays where it is.
    ShowAll();
    const bool later = !unsaved_.empty();
    throw EStreamError(e.Message() + (take == 0 ? "" : ". The take is kept as " + cell) +
                       (later ? ", and the list is written with it at the next save" : ""));
  }
  // Saving reads the list again, and another program may have added or moved lines, so the index
  // passed in may no longer fit. The row is looked up again by name.
  const auto row = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.name == name; });
  if (row == rows_.end()) return;
  ShowRow(static_cast<std::size_t>(row - rows_.begin()));
  if (selected_ >= 0) Select(selected_);
}

// Writes the waiting cells in order and stops at the first failure. What stays queued depends on
// its kind: an unwritable list keeps the cell for the next save, while any other failure drops it,
// because a cell that can never be set would block those behind it.
void StudioSteps::SaveCells() {
  while (!unsaved_.empty()) {
    const UnsavedCell next = unsaved_.front();
    try {
      SaveCell(next);
    } catch (const EStreamError&) {
      throw;  // the list could not be written (held open, read-only): tried again at the next save
    } catch (...) {
      unsaved_.erase(unsaved_.begin());  // no cell to set (the prompt is gone from the list)
      throw;
    }
    unsaved_.erase(unsaved_.begin());
  }
}

// Writes one cell and takes the resulting text as the new state of the list. WriteRecordingCell
// gets listText_, the text as last known, and reports a list changed since then; the list is then
// read again and the cell set in that version, keeping the other program's edits.
void StudioSteps::SaveCell(const UnsavedCell& unsaved) {
  const auto reread = [&](std::string text) {
    listText_ = std::move(text);
    table_ = prompts::ParseListTable(listText_, table_.label, table_.folder);
    // Taken before ReadList empties rows_, so that the selection follows its prompt by name and
    // not by position.
    const std::string selectedName = selected_ >= 0 ? rows_[static_cast<std::size_t>(selected_)].name : "";
    const std::size_t before = rows_.size();
    ReadList();
    if (rows_.size() != before) ShowAll();
    if (recordingRow_ >= static_cast<int>(rows_.size())) recordingRow_ = -1;
    const auto again = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.name == selectedName; });
    if (again != rows_.end()) {
      selected_ = static_cast<int>(again - rows_.begin());
    } else if (selected_ >= static_cast<int>(rows_.size())) {
      // With ten rows and the last selected, a list that comes back with nine selects index 8; an
      // empty list gives -1, meaning no selection.
      selected_ = static_cast<int>(rows_.size()) - 1;  // the prompt is gone from the list
    }
  };
  const auto& [name, language, cell] = unsaved;
  try {
    reread(prompts::WriteRecordingCell(listFile_, listText_, name, language, cell));
  } catch (const prompts::EListChangedError& e) {
    // The list as the other program saved it, with this one cell set.
    reread(prompts::ReadListText(listFile_));
    reread(prompts::WriteRecordingCell(listFile_, listText_, name, language, cell));
    ShowAll();
    messages_.ShowWarning(kStudioName, e.Message() + ": it was read again, and " + name + "'s recording set in it to " +
                                           (cell.empty() ? "none" : cell) + ".");
  }
}

void StudioSteps::EnterKey() {
  ShowingFailure([&] {
    if (recording_ || selected_ < 0) return;
    // Evaluated first, so a setting that cannot be read is reported at once and nothing is posted.
    const prompts::BuildOptions options = Options();
    sound::PlayRequest request;
    request.file = listFile_;
    request.choice = rows_[static_cast<std::size_t>(selected_)].name;
    request.gain = options.gain;
    request.language = language_;
    request.preparation = options.preparation;
    request.voices = options.voices;
    // Prepared, or spoken, off the window's thread; only the last asked for
    // plays, and not once a take has begun.
    const std::uint64_t ticket = ++playTicket_;
    const std::string prompt = *request.choice;
    backstage_->Post(
        prompt, "play",
        [this, request, ticket]() -> Backstage::Delivery {
          try {
            std::vector<sound::Sound> sounds = sound::SoundsToPlay(request);
            return [this, ticket, sound = std::move(sounds.front())] {
              if (ticket != playTicket_ || recording_) return;
              if (const std::string why = player_.PlayDevice(sound.samples, sound.rate); !why.empty()) {
                messages_.ShowWarning(kStudioName, WithFullStop("Nothing plays: " + why));
              }
            };
          } catch (...) {
            return [failure = std::current_exception()] { std::rethrow_exception(failure); };
          }
        },
        true);
    backstage_->Prefer(prompt);
  });
}

void StudioSteps::ShiftEnterKey() {
  ShowingFailure([&] {
    if (recording_ || selected_ < 0) return;
    const auto index = static_cast<std::size_t>(selected_);
    if (CurrentTake(index) == 0) {
      fields_.SetStatus(rows_[index].name + " has no take to play");
      return;
    }
    const takes::TakeSamples take = takes::ReadTake(table_.folder / prompts::RecordingPath(CellOf(index)));
    if (const std::string why = player_.PlayTake(take.samples, take.rate); !why.empty()) {
      messages_.ShowWarning(kStudioName, WithFullStop("Nothing plays: " + why));
    }
  });
}

// Down and Up stop at the ends of the list. With no selection, Down chooses the first row, since
// -1 + 1 is 0.
void StudioSteps::DownKey() {
  ShowingFailure([&] {
    if (!recording_ && selected_ + 1 < static_cast<int>(rows_.size())) Select(selected_ + 1);
  });
}

void StudioSteps::UpKey() {
  ShowingFailure([&] {
    if (!recording_ && selected_ > 0) Select(selected_ - 1);
  });
}

// Searches from the row after the selected one and wraps round: with five rows and index 3
// selected it looks at 4, 0, 1, 2 and last at 3 itself. If every prompt is recorded the selection
// stays as it is.
void StudioSteps::NKey() {
  ShowingFailure([&] {
    if (recording_ || rows_.empty()) return;
    const auto notRecorded = [&](std::size_t i) { return rows_[i].status.state != prompts::CellState::kRecorded; };
    const std::size_t count = rows_.size();
    const std::size_t from = selected_ < 0 ? 0 : static_cast<std::size_t>(selected_) + 1;
    for (std::size_t step = 0; step < count; ++step) {
      const std::size_t i = (from + step) % count;
      if (notRecorded(i)) {
        Select(static_cast<int>(i));
        return;
      }
    }
    fields_.SetStatus("Every prompt is recorded in " + std::string(LanguageOf(language_).word));
  });
}

// Moves one place among the kept takes, without wrapping: with takes 2, 5 and 7 and 5 current,
// Left gives 2 and Right gives 7, and Right again does nothing.
void StudioSteps::StepTake(int direction) {
  ShowingFailure([&] {
    if (recording_ || selected_ < 0) return;
    const auto index = static_cast<std::size_t>(selected_);
    const std::vector<int>& kept = rows_[index].takes;
    if (kept.empty()) return;
    const auto at = std::find(kept.begin(), kept.end(), CurrentTake(index));
    // A recording that is no take: the newest take first.
    if (at == kept.end()) {
      SetRecording(index, kept.back());
      return;
    }
    const auto position = (at - kept.begin()) + direction;
    if (position >= 0 && position < static_cast<std::ptrdiff_t>(kept.size())) {
      // The number is passed by value, so it stays valid when SetRecording rebuilds the row that
      // kept refers to.
      SetRecording(index, kept[static_cast<std::size_t>(position)]);
    }
  });
}

void StudioSteps::LeftKey() { StepTake(-1); }

void StudioSteps::RightKey() { StepTake(+1); }

// Moves the current take away, then makes the last remaining take the recording, or clears the
// cell when none is left. The file is moved before the list is written, so a failed save leaves
// the new choice waiting in unsaved_.
void StudioSteps::DeleteKey() {
  ShowingFailure([&] {
    if (recording_ || selected_ < 0) return;
    const auto index = static_cast<std::size_t>(selected_);
    const std::string name = rows_[index].name;
    const int take = CurrentTake(index);
    if (take == 0) {
      fields_.SetStatus("The recording of " + name + " is no take of the studio's: nothing was discarded");
      return;
    }
    player_.Stop();
    {
      const Backstage::Hold hold(*backstage_, name);  // measuring the take holds its file open
      takes::DiscardTake(table_.folder, language_, name, take);
    }
    rows_[index].takes = takes::KeptTakes(table_.folder, language_, name);
    fields_.SetStatus("Discarded " + takes::RecordingCell(language_, name, take) + " into " +
                      (takes::LanguageFolder(language_) / takes::kDiscardedFolderName).generic_string() + "/");
    SetRecording(index, rows_[index].takes.empty() ? 0 : rows_[index].takes.back());
  });
}

// Builds the bank and the header from the files on disk, so waiting takes and cells are written
// first; if that fails, no build starts.
void StudioSteps::BuildClick() {
  ShowingFailure([&] {
    if (recording_ || listFile_.empty()) return;
    WritePendingTakes();
    SaveCells();
    prompts::BuildRequest request;
    request.list = listFile_;
    request.options = Options();
    request.archive = ArchiveFile();
    request.header = HeaderFile();
    fields_.SetStatus("Building " + EscapedName(ArchiveFile().filename()) + "...");
    // Off the window's thread: hundreds of prompts prepared and spoken take
    // a while the first time. It reads every prompt's files.
    backstage_->Post(
        Backstage::kEveryPrompt, kBuildWork,
        [this, request]() -> Backstage::Delivery {
          try {
            const prompts::BuildResult result = prompts::BuildFromList(request);
            const auto placeholders = std::count_if(result.prompts.begin(), result.prompts.end(),
                                                    [](const prompts::BuiltPrompt& p) { return p.placeholder; });
            const std::string built =
                "Built " + EscapedName(request.archive->filename()) + ": " + std::to_string(result.prompts.size()) +
                " prompts (" + std::to_string(placeholders) + " spoken placeholders), " +
                std::to_string(result.archive.size()) + " bytes; " + EscapedName(request.header->filename()) +
                (result.headerWritten ? " written" : " unchanged");
            // The text is put together on the worker; only showing it is left to the window's
            // thread.
            return [this, built] { fields_.SetStatus(built); };
          } catch (...) {
            return [this, failure = std::current_exception()] {
              // Removes the "Building" line, which would otherwise stay beside the failure's
              // message.
              fields_.SetStatus("");
              std::rethrow_exception(failure);
            };
          }
        },
        true);
  });
}

// Without a setting, a list named door.csv and a language whose word is en give door.en.tb in the
// list's folder, so each language has its own bank.
std::filesystem::path StudioSteps::ArchiveFile() const {
  const auto set = options_.find("bank");
  const std::filesystem::path folder = table_.folder;
  if (set != options_.end() && !Trimmed(set->second).empty()) return folder / prompts::RecordingPath(set->second);
  return folder / prompts::RecordingPath(EscapedName(listFile_.stem()) + "." + LanguageOf(language_).word + ".tb");
}

// The default name carries no language, unlike the bank's, so builds in different languages share
// one header.
std::filesystem::path StudioSteps::HeaderFile() const {
  const auto set = options_.find("header");
  const std::filesystem::path folder = table_.folder;
  if (set != options_.end() && !Trimmed(set->second).empty()) return folder / prompts::RecordingPath(set->second);
  return folder / prompts::RecordingPath(EscapedName(listFile_.stem()) + ".h");
}

// Turns the settings' texts into build options and throws at the first text that does not parse or
// is out of range. OptionChanged relies on that to check a new value. A missing entry and an empty
// one mean the same: the default.
prompts::BuildOptions StudioSteps::Options() const {
  const auto text = [&](const char* key) {
    const auto found = options_.find(key);
    return found == options_.end() ? std::string() : found->second;
  };
  prompts::BuildOptions options;
  options.language = language_;
  options.cache.use = true;  // what was spoken and prepared, kept for the next build, as the command line keeps it
  if (!Trimmed(text("gain")).empty()) options.gain = GainFromText(Trimmed(text("gain")), ".");
  if (const auto rate = NumberOf(text("rate"), kPreparedRateRange)) {
    options.preparation.rate = static_cast<std::uint32_t>(*rate);
  }
  // These three stay unset when empty, which means off; the fade differs, as an empty field gives
  // it a default length.
  options.preparation.trimDbfs = NumberOf(text("trim"), kTrimRange);
  options.preparation.loudnessLufs = NumberOf(text("loudness"), kLoudnessRange);
  options.preparation.peakDbfs = NumberOf(text("peak"), kPeakRange);
  options.preparation.fadeMs = NumberOf(text("fade"), kFadeRange).value_or(kDefaultFadeMs);
  options.preparation.dither = !text("dither").empty();
  prompts::Voice voice;
  voice.name = Trimmed(text("voice"));
  voice.speed = static_cast<int>(NumberOf(text("speed"), kSpeechSpeedRange).value_or(kDefaultSpeechSpeed));
  voice.pitch = static_cast<int>(NumberOf(text("pitch"), kSpeechPitchRange).value_or(kDefaultSpeechPitch));
  // An entry is made only for a voice that differs from the default one, so untouched voice
  // settings leave the choice to the language.
  if (voice != prompts::Voice{}) options.voices.emplace(language_, voice);
  return options;
}

// Stores a setting only if all settings still parse with it. The new text is put in first, because
// Options reads options_, and is taken back on failure, so "abc" as a rate shows a message and the
// field returns to its former text.
void StudioSteps::OptionChanged(const std::string& key, const std::string& text) {
  ShowingFailure([&] {
    const auto show = [&] {
      std::vector<OptionField> fields;
      for (const OptionDescription& option : kOptionDescriptions) {
        const auto set = options_.find(option.key);
        fields.push_back(
            {option.key, option.label, set == options_.end() ? "" : set->second, option.hint, option.flag});
      }
      fields_.SetOptions(fields);
    };
    if (FindOption(key) == nullptr) {
      show();
      return;
    }
    // Creates an empty entry for a setting not touched before, which counts as unset everywhere it
    // is read.
    const std::string before = options_[key];
    // A field left as it was (its focus lost) changes nothing found.
    if (text == before) {
      show();
      return;
    }
    options_[key] = text;
    try {
      const prompts::BuildOptions options = Options();
      // A voice the engine does not have is refused here, not found in
      // every prompt's state.
      if (key == "voice" && !Trimmed(text).empty()) {
        prompts::ResolveVoice(language_, prompts::VoiceOf(options.voices, language_));
      }
    } catch (...) {
      options_[key] = before;
      show();
      throw;
    }
    // What is prepared or spoken differs now: the states, checks and
    // sounds again.
    backstage_->DropWaiting();
    for (Row& row : rows_) {
      row.Forget();
      row.ForgetChecks();
    }
    askBackstage_ = true;
    show();
    if (selected_ >= 0) ShowSound();
  });
}

}  // namespace tamberlo::studio
