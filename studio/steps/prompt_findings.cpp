// What the studio finds of each prompt: its state from the list and its
// files at once, for the whole table; then, off the window's thread, its
// state as status measures it (prepared and spoken, through the cache),
// the checks of its take and what the device plays of it. What is found
// is handed over at the view's timer, and taken only while what it was
// found from still holds (its ticket).

#include <algorithm>

#include "backstage.h"
#include "studio_row.h"
#include "tamberlo/list_status.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/report.h"
#include "tamberlo/speech.h"
#include "tamberlo/takes.h"

namespace tamberlo::studio {
namespace {

// status and the report speak the text of a prompt without a recording:
// the speech engine forks, so a job that may speak runs alone.
bool MaySpeak(const prompts::LanguageCells& cells) { return cells.recording.empty() && !cells.text.empty(); }

// The placeholder's sound, for the take's length: seconds as a take's are
// measured, or nothing when it cannot be spoken.
std::optional<double> SpokenSeconds(const std::string& speech, std::uint8_t language, const prompts::Voice& voice,
                                    const std::string& name, double trimDbfs) {
  try {
    const takes::TakeSamples spoken = takes::TakeFromWav(
        prompts::SpeakPlaceholder(speech, language, prompts::ResolveVoice(language, voice), name), name);
    return takes::SoundSeconds(spoken.samples, spoken.rate, trimDbfs);
  } catch (const Exception&) {
    return std::nullopt;  // no length to compare with: that check is left out
  }
}

}  // namespace

prompts::ListTable StudioSteps::TableWithout() {
  // Its rows aside while it is copied: hundreds of copies of hundreds of
  // rows took the window 30 ms.
  std::vector<prompts::ListRow> rows = std::move(table_.rows);
  prompts::ListTable copy = table_;
  table_.rows = std::move(rows);
  return copy;
}

void StudioSteps::Classify() {
  prompts::StatusOptions options;
  options.language = language_;
  options.measure = false;
  const prompts::ListStatus found = prompts::StatusOfTable(table_, options);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (!rows_[i].measured) rows_[i].status = found.rows[i].cells.at(language_);
  }
}

void StudioSteps::AskBackstage() {
  askBackstage_ = false;
  std::vector<std::size_t> states;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    Row& row = rows_[i];
    if (!row.measured && row.stateTicket == 0) states.push_back(i);
    if (const int take = CurrentTake(i); !row.Checked(take) && (row.checkTicket == 0 || row.checkTake != take)) {
      AskCheck(i, take);
    }
    if (row.measured && !row.sound && row.soundTicket == 0) AskSound(i);
  }
  if (!states.empty()) AskStates(states);
}

void StudioSteps::AskStates(const std::vector<std::size_t>& indexes) {
  prompts::ListTable some = TableWithout();
  std::vector<std::pair<std::string, std::uint64_t>> asked;  // names and tickets
  bool speaks = false;
  for (const std::size_t i : indexes) {
    some.rows.push_back(table_.rows[i]);
    rows_[i].stateTicket = ++tickets_;
    asked.emplace_back(rows_[i].name, rows_[i].stateTicket);
    speaks = speaks || MaySpeak(rows_[i].cells);
  }
  const prompts::BuildOptions build = Options();
  prompts::StatusOptions options;
  options.language = language_;
  options.preparation = build.preparation;
  options.voices = build.voices;
  options.cache = build.cache;
  // Many prompts at once: status speaks and prepares them side by side.
  const bool one = indexes.size() == 1;
  const std::string prompt = one ? asked.front().first : Backstage::kEveryPrompt;
  const std::string work = one ? "state" : "states " + std::to_string(asked.front().second);
  backstage_->Post(
      prompt, work,
      [this, some = std::move(some), options, asked, language = language_] {
        std::vector<prompts::StatusCell> cells;
        try {
          for (const prompts::StatusRow& row : prompts::StatusOfTable(some, options).rows) {
            cells.push_back(row.cells.at(language));
          }
        } catch (const Exception& e) {
          cells.assign(asked.size(), prompts::StatusCell{prompts::CellState::kDamaged, e.Message(), {}, 0});
        }
        return [this, asked, cells] {
          for (std::size_t k = 0; k < asked.size(); ++k) FoundState(asked[k].first, asked[k].second, cells[k]);
        };
      },
      speaks);
}

void StudioSteps::FoundState(const std::string& name, std::uint64_t ticket, const prompts::StatusCell& cell) {
  const auto row = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.name == name; });
  if (row == rows_.end() || row->stateTicket != ticket) return;
  row->status = cell;
  row->measured = true;
  askBackstage_ = true;
  const auto index = static_cast<std::size_t>(row - rows_.begin());
  ShowRow(index);
  if (static_cast<int>(index) == selected_ && !recording_) ShowWhy(index);
}

void StudioSteps::AskCheck(std::size_t index, int take) {
  Row& row = rows_[index];
  row.checkTicket = ++tickets_;
  row.checkTake = take;
  const prompts::LanguageCells& cells = row.cells;
  const std::string speech = cells.speech.empty() ? cells.text : cells.speech;
  const std::optional<double> known = row.placeholderSeconds;
  const bool speak = !row.placeholderMeasured && !speech.empty();
  const std::filesystem::path file = table_.folder / prompts::RecordingPath(CellOf(index));
  backstage_->Post(
      row.name, "check",
      [this, name = row.name, ticket = row.checkTicket, take, file, speech, known, speak, language = language_,
       voice = prompts::VoiceOf(Options().voices, language_), trim = TrimLevel()] {
        const std::optional<double> seconds = speak ? SpokenSeconds(speech, language, voice, name, trim) : known;
        std::optional<takes::TakeCheck> check;
        try {
          const takes::TakeSamples samples = takes::ReadTake(file);
          check = takes::CheckTake(samples.samples, samples.rate, trim, seconds);
        } catch (const Exception&) {
          // A take changed by hand: no checks to show.
        }
        return [this, name, ticket, take, check, seconds] { FoundCheck(name, ticket, take, check, seconds); };
      },
      speak);
}

void StudioSteps::FoundCheck(const std::string& name, std::uint64_t ticket, int take,
                             std::optional<takes::TakeCheck> check, std::optional<double> placeholderSeconds) {
  const auto row = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.name == name; });
  if (row == rows_.end() || row->checkTicket != ticket) return;
  row->checkTicket = 0;
  if (check) {
    row->checks[take] = std::move(*check);
  } else {
    row->unreadable.insert(take);
  }
  row->placeholderMeasured = true;
  row->placeholderSeconds = placeholderSeconds;
  ShowRow(static_cast<std::size_t>(row - rows_.begin()));
}

void StudioSteps::AskSound(std::size_t index) {
  Row& row = rows_[index];
  row.soundTicket = ++tickets_;
  prompts::ListTable one = TableWithout();
  one.rows = {table_.rows[index]};
  const prompts::BuildOptions build = Options();
  report::ReportOptions options;
  options.language = language_;
  options.preparation = build.preparation;
  options.gain = build.gain;
  options.voices = build.voices;
  options.keepSignals = true;  // the samples, for the waveform
  options.cache = build.cache;
  // On the backstage's thread, from copies of what it needs.
  const auto measure = [one = std::move(one), language = language_, options, name = row.name] {
    MeasuredSound sound;
    try {
      sound.row = report::ListPromptRow(one, 0, language, options);
    } catch (const Exception& e) {
      sound.row.name = name;
      sound.row.language = LanguageOf(language).word;
      sound.row.state = "damaged";
      sound.row.detail = e.Message();
    }
    sound.waveform = report::Waveform(sound.row.samples);
    sound.row.samples = {};
    sound.row.spectrogram = {};
    return sound;
  };
  backstage_->Post(
      row.name, "sound",
      [this, measure, name = row.name, ticket = row.soundTicket] {
        return [this, name, ticket, sound = measure()]() mutable { FoundSound(name, ticket, std::move(sound)); };
      },
      MaySpeak(row.cells));
  if (static_cast<int>(index) == selected_) backstage_->Prefer(row.name);
}

void StudioSteps::FoundSound(const std::string& name, std::uint64_t ticket, MeasuredSound sound) {
  const auto row = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.name == name; });
  if (row == rows_.end() || row->soundTicket != ticket) return;
  row->sound = std::move(sound.row);
  row->waveform = std::move(sound.waveform);
  showSound_ = true;  // once for all that arrive together
}

void StudioSteps::ShowSound() {
  const Row& row = rows_[static_cast<std::size_t>(selected_)];
  PromptSound shown;
  if (!row.sound) {
    shown.note = "Measuring what the device plays...";
    fields_.SetPromptSound(shown);
    return;
  }
  if (!row.sound->measured) {
    shown.note = "The device plays nothing of it";
    fields_.SetPromptSound(shown);
    return;
  }
  for (const report::WaveformPoint& point : row.waveform) {
    shown.waveform.push_back({point.x / static_cast<double>(report::kWaveformColumns), (255.0 - point.sample) / 255.0});
  }
  const auto known = static_cast<std::size_t>(
      std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.sound.has_value(); }));
  std::vector<report::FlagFigure> flags = row.sound->flags;
  if (known == rows_.size()) {
    // quiet, loud and rate_outlier: against the rest of the language.
    std::vector<report::Row> language;
    for (const Row& r : rows_) language.push_back(*r.sound);
    report::FlagAgainstLanguages(language, report::kDefaultSpreadLu);
    flags = language[static_cast<std::size_t>(selected_)].flags;
  } else {
    shown.note = "quiet, loud and rate_outlier once every prompt is measured (" + std::to_string(known) + " of " +
                 std::to_string(rows_.size()) + ")";
  }
  for (const report::FlagFigure& flag : flags) shown.flags.push_back(report::FlagText(flag));
  if (shown.flags.empty() && shown.note.empty()) shown.note = "no flags";
  fields_.SetPromptSound(shown);
}

bool StudioSteps::Settled() const {
  if (recording_ || !backstage_->Idle()) return false;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (!rows_[i].measured || !rows_[i].sound || !rows_[i].Checked(CurrentTake(i))) return false;
  }
  return true;
}

}  // namespace tamberlo::studio
