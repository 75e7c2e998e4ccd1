#pragma once

// Where a list stands: each prompt's state in each language, and each
// language's budget, found as a build would find them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tamberlo/prepare.h"
#include "tamberlo/prepare_batch.h"
#include "tamberlo/prompt_cache.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/speech.h"

namespace tamberlo::prompts {

// Where each prompt of a list stands in a language:
enum class CellState {
  kRecorded,      // the recording is there and prepares
  kPlaceholder,   // no recording; its text would be spoken
  kMissing,       // no recording (or none where the list says) and no text
  kUntranslated,  // no recording, and no text where another language has one, or an earlier language's text
  kDamaged,       // the recording, or the placeholder's speech, is there but refused
};
// "recorded", "placeholder", ... as reports write it.
const char* CellStateWord(CellState state);

struct StatusCell {
  CellState state = CellState::kMissing;
  std::string detail;               // why, unless recorded; what a placeholder says as written
  std::filesystem::path recording;  // as the list names it
  std::uint64_t sampleBytes = 0;    // recorded, placeholders and spoken untranslated texts: what they take in the bank
};

struct StatusRow {
  int line = 0;
  std::int32_t number = 0;
  std::string name;
  std::map<std::uint8_t, StatusCell> cells;  // every language asked for
};

struct LanguageBudget {
  std::uint8_t language = 0;
  prepare::Budget budget;  // of what is recorded and spoken
  Voice voice;             // that speaks its placeholders
};

struct ListStatus {
  std::vector<std::uint8_t> languages;          // asked for, in the order of the list's columns
  std::vector<StatusRow> rows;                  // in list order
  std::vector<std::filesystem::path> unlisted;  // recordings in the list's folders that no row names, from its folder
  std::vector<LanguageBudget> budgets;          // in the order of languages
  std::string cacheWarning;                     // as BuildResult has it
  std::vector<std::string> warnings;            // a recording found under another Unicode form, where its cell is
  // Nothing to do: every cell recorded and every budget fits.
  bool Done() const;
};

// A cell's samples as status made them, before any gain: what the bank
// would hold of it.
struct PreparedCell {
  std::size_t row = 0;  // into the table's rows, as into ListStatus::rows
  std::uint8_t language = 0;
  bool spoken = false;                    // its text spoken: a placeholder, or an untranslated text
  prepare::Prepared* prepared = nullptr;  // whose samples may be taken
};

struct StatusOptions {
  std::optional<std::uint8_t> language;  // every language of the list unless given
  prepare::Options preparation;
  std::map<std::uint8_t, Voice> voices;  // as BuildOptions has them
  CacheOptions cache;                    // none unless asked for
  // Given every cell that prepared, as it is made (on the calling thread,
  // in the list's order within each language), so that what measures the
  // samples makes none of its own.
  std::function<void(const PreparedCell&)> onPrepared;
  // false: the states as the list and its files give them, before anything
  // is prepared or spoken (a recording the preparation refuses, or a
  // placeholder that cannot be spoken or speaks nothing, is not found
  // damaged), without budgets or unlisted recordings: what a window shows
  // at once, while the rest is found.
  bool measure = true;
};

// status: reads the list, prepares every recording and speaks every
// placeholder (and every untranslated text, which a bank speaks all the
// same) in memory, as a build would, and writes nothing. Throws for
// a list that cannot be read or holds a mistake that is no language's own.
ListStatus StatusOfList(const std::filesystem::path& list, const StatusOptions& options);
// The same for a list already read, or some of its rows (the studio's
// prompt just recorded).
ListStatus StatusOfTable(const ListTable& table, const StatusOptions& options);

}  // namespace tamberlo::prompts
