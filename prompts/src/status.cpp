// status: each prompt's state in each language, found as a build would
// find it but without writing anything.

#include <algorithm>
#include <set>

#include "list_text.h"
#include "prepared_prompts.h"
#include "tamberlo/files.h"
#include "tamberlo/list_build.h"
#include "tamberlo/list_status.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/speech.h"

namespace tamberlo::prompts {
namespace {

LanguageCells CellsOf(const ListRow& row, std::uint8_t language) {
  const auto found = row.cells.find(language);
  return found == row.cells.end() ? LanguageCells{} : found->second;
}

// Why a prompt without a recording is untranslated, or empty when it is not:
// no text where another language has one, or the text of a language
// before it in the list, which is where it was copied from.
std::string WhyUntranslated(const ListTable& table, const ListRow& row, std::uint8_t language) {
  const std::string text = CellsOf(row, language).text;
  for (const std::uint8_t other : table.languages) {
    if (other == language) {
      if (!text.empty()) return {};
      continue;
    }
    const std::string otherText = CellsOf(row, other).text;
    if (otherText.empty()) continue;
    if (text.empty()) return std::string("no text, where ") + LanguageOf(other).word + " has one";
    if (otherText == text) return std::string("the same text as ") + LanguageOf(other).word;
  }
  return {};
}

// The state of a cell from the list alone: recorded stands for "to be
// prepared", placeholder for "to be spoken".
// A recording found under another Unicode form is recorded, with a
// warning where its cell is.
StatusCell Classify(const ListTable& table, const ListRow& row, std::uint8_t language,
                    std::vector<std::string>& warnings) {
  const LanguageCells cells = CellsOf(row, language);
  StatusCell cell;
  if (!cells.recording.empty()) {
    const FoundRecording found = FindRecording(table.folder, RecordingPath(cells.recording));
    cell.recording = found.recording;
    cell.detail = found.problem;
    cell.state = cell.detail.empty() ? CellState::kRecorded : CellState::kMissing;
    if (!found.warning.empty()) {
      warnings.push_back(Located(table.label, row.line, table.recordingColumns.at(language), found.warning));
    }
  } else if (const std::string why = WhyUntranslated(table, row, language); !why.empty()) {
    cell = {CellState::kUntranslated, why, {}, 0};
  } else if (cells.text.empty()) {
    cell = {CellState::kMissing, "no recording and no text", {}, 0};
  } else {
    cell = {CellState::kPlaceholder, cells.text, {}, 0};
  }
  return cell;
}

// What a prepared prompt takes in the budget, or why it is damaged; false
// when it is.
bool Count(const prepare::Outcome& outcome, StatusCell& cell, LanguageBudget& budget) {
  if (!outcome.error.empty()) {
    cell.state = CellState::kDamaged;
    cell.detail = outcome.error;
    return false;
  }
  cell.sampleBytes = outcome.sampleBytes;
  budget.budget.sampleBytes += outcome.sampleBytes;
  return true;
}

// Whether the bank speaks the cell's text: a placeholder, or an
// untranslated text (copied from another language), which is spoken all
// the same.
bool Spoken(const StatusCell& cell, const Prompt& prompt) {
  return cell.state == CellState::kPlaceholder || (cell.state == CellState::kUntranslated && !prompt.speech.empty());
}

// Speaks every placeholder and untranslated text of language side by side,
// or takes it from the cache, as a build would; one that cannot be spoken,
// or a placeholder that says nothing, is damaged. Before any recording is
// prepared: see BuildBank.
void SpeakPlaceholders(const ListTable& table, std::vector<StatusRow>& rows, std::uint8_t language,
                       const StatusOptions& options, LanguageBudget& budget, PreparedCache* cache) {
  std::vector<Prompt> prompts;
  std::vector<std::size_t> spoken;  // into rows
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Prompt prompt = PromptOfRow(table.rows[i], language);
    if (!Spoken(rows[i].cells.at(language), prompt)) continue;
    prompts.push_back(std::move(prompt));
    spoken.push_back(i);
  }
  SpeakAndPrepare(prompts, language, budget.voice, options.preparation, cache,
                  [&](std::size_t p, PlaceholderOutcome& made) {
                    StatusCell& cell = rows[spoken[p]].cells.at(language);
                    if (!made.outcome.error.empty()) {
                      cell.state = CellState::kDamaged;
                      cell.detail = made.outcome.error;
                      return;
                    }
                    cell.sampleBytes = made.outcome.sampleBytes;
                    budget.budget.sampleBytes += made.outcome.sampleBytes;
                    if (made.silent && cell.state == CellState::kPlaceholder) {
                      cell.state = CellState::kDamaged;
                      cell.detail = "speaks nothing: " + Quoted(prompts[p].speech) + " comes out as pure silence";
                    }
                    if (options.onPrepared) options.onPrepared({spoken[p], language, true, &made.outcome.prepared});
                  });
}

// Prepares every recording of language, or takes it from the cache; one
// that is refused is damaged.
void PrepareRecordings(const ListTable& table, std::vector<StatusRow>& rows, std::uint8_t language,
                       const StatusOptions& options, LanguageBudget& budget, PreparedCache* cache) {
  std::vector<std::filesystem::path> files;
  std::vector<std::size_t> recorded;  // into rows
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const StatusCell& cell = rows[i].cells.at(language);
    if (cell.state != CellState::kRecorded) continue;
    files.push_back(table.folder / cell.recording);
    recorded.push_back(i);
  }
  prompts::PrepareRecordings(files, options.preparation, cache, [&](std::size_t f, RecordingOutcome& made) {
    if (Count(made.outcome, rows[recorded[f]].cells.at(language), budget) && options.onPrepared)
      options.onPrepared({recorded[f], language, false, &made.outcome.prepared});
  });
}

// Recordings in the list's folder and in every folder a row takes one from
// that no row names, from the list's folder; in name order.
std::vector<std::filesystem::path> Unlisted(const ListTable& table) {
  std::vector<std::filesystem::path> folders = {table.folder};
  std::vector<std::filesystem::path> named;
  for (const ListRow& row : table.rows) {
    for (const auto& [language, cells] : row.cells) {
      if (cells.recording.empty()) continue;
      const std::filesystem::path file =
          table.folder / FindRecording(table.folder, RecordingPath(cells.recording)).recording;
      named.push_back(file);
      folders.push_back(file.parent_path());
    }
  }
  std::set<std::filesystem::path> seen;  // folders, as the system resolves them
  std::vector<std::filesystem::path> unlisted;
  for (const std::filesystem::path& folder : folders) {
    std::error_code ec;
    if (!seen.insert(std::filesystem::weakly_canonical(folder, ec)).second) continue;
    for (std::filesystem::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
      if (!entry->is_regular_file(ec) || !prepare::HasRecordingExtension(entry->path())) continue;
      if (std::any_of(named.begin(), named.end(), [&](const auto& file) { return SameFile(file, entry->path()); }))
        continue;
      unlisted.push_back(entry->path().lexically_relative(table.folder));
    }
  }
  std::sort(unlisted.begin(), unlisted.end());
  return unlisted;
}

}  // namespace

const char* CellStateWord(CellState state) {
  switch (state) {
    case CellState::kRecorded:
      return "recorded";
    case CellState::kPlaceholder:
      return "placeholder";
    case CellState::kMissing:
      return "missing";
    case CellState::kUntranslated:
      return "untranslated";
    case CellState::kDamaged:
      return "damaged";
  }
  return "";
}

bool ListStatus::Done() const {
  const bool allRecorded = std::all_of(rows.begin(), rows.end(), [](const StatusRow& row) {
    return std::all_of(row.cells.begin(), row.cells.end(),
                       [](const auto& cell) { return cell.second.state == CellState::kRecorded; });
  });
  return allRecorded &&
         std::all_of(budgets.begin(), budgets.end(), [](const LanguageBudget& b) { return b.budget.Fits(); });
}

ListStatus StatusOfList(const std::filesystem::path& list, const StatusOptions& options) {
  prepare::CheckOptions(options.preparation);
  return StatusOfTable(ReadListTable(list), options);
}

ListStatus StatusOfTable(const ListTable& table, const StatusOptions& options) {
  prepare::CheckOptions(options.preparation);
  ListStatus status;
  status.languages = options.language ? std::vector<std::uint8_t>{*options.language} : table.languages;
  for (const ListRow& row : table.rows) {
    StatusRow& added = status.rows.emplace_back(StatusRow{row.line, row.number, row.name, {}});
    for (const std::uint8_t language : status.languages)
      added.cells.emplace(language, Classify(table, row, language, status.warnings));
  }
  if (!options.measure) return status;
  const ChosenCache chosen = ChooseCache(options.cache);
  for (const std::uint8_t language : status.languages) {
    LanguageBudget& budget = status.budgets.emplace_back();
    budget.language = language;
    budget.budget.rate = options.preparation.rate;
    // Looked up even when nothing is spoken: a voice there is not is a
    // mistake in the options, whatever the list holds today.
    budget.voice = ResolveVoice(language, VoiceOf(options.voices, language), chosen.cache.get());
    SpeakPlaceholders(table, status.rows, language, options, budget, chosen.cache.get());
    PrepareRecordings(table, status.rows, language, options, budget, chosen.cache.get());
  }
  if (chosen.cache) chosen.cache->Trim();
  status.cacheWarning = chosen.Warning();
  status.unlisted = Unlisted(table);
  return status;
}

}  // namespace tamberlo::prompts
