#include "tamberlo/report.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <thread>

#include "rows.h"
#include "source_room.h"
#include "tamberlo/archive.h"
#include "tamberlo/archive_format.h"
#include "tamberlo/ascii_case.h"
#include "tamberlo/gain.h"
#include "tamberlo/list_status.h"
#include "tamberlo/message_text.h"
#include "tamberlo/processors.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/recording_number.h"
#include "tamberlo/scan.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo::report {
namespace {

// Runs work(i) for every i below count on the processors this process
// may use.
template <typename Work>
void InParallel(std::size_t count, const Work& work) {
  const std::size_t threads = std::clamp<std::size_t>(UsableProcessors(), 1, count == 0 ? 1 : count);
  std::atomic<std::size_t> next = 0;
  std::vector<std::jthread> workers;
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < count;) work(i);
    });
  }
}

double TrimLevel(const ReportOptions& options) { return options.preparation.trimDbfs.value_or(kDefaultTrimDbfs); }

// A row whose measuring failed is damaged, with the reason.
template <typename Measure>
void MeasuringOrDamaged(Row& row, const Measure& measure) {
  try {
    measure();
  } catch (const Exception& e) {
    row = NewRow(row.language, row.number, row.name, row.text, "damaged", e.Message());
  }
}

// The prepared samples as the bank holds them: at the gain.
std::vector<std::uint8_t> Gained(std::vector<std::uint8_t> samples, float gain, std::uint64_t& clipped) {
  clipped = CountClippedSamples(samples, gain);
  ApplyGain(samples.data(), static_cast<std::uint32_t>(samples.size()), gain);
  return samples;
}

// A recording read whole as its source, within the room the sources of
// every worker share.
prepare::SourceSignal HeldSource(SourceRoom& room, const std::filesystem::path& file, const prepare::Options& options,
                                 SourceRoom::Taken& taken) {
  taken = room.Take(SourceBytes(file, options));
  return prepare::ReadSourceFile(file, options);
}

// What status made of a cell, measured as the device plays it, and how it
// goes on: its recording to measure as its source, or a placeholder's
// speech as its preparation measured it.
void TakeMeasures(Row& row, Row& made) {
  row.measured = made.measured;
  row.spoken = made.spoken;
  row.device = made.device;
  row.clippedByGain = made.clippedByGain;
  row.flags = std::move(made.flags);
  row.samples = std::move(made.samples);
  row.source = std::move(made.source);
}

Report OfFolder(const std::filesystem::path& folder, const ReportOptions& options) {
  const RecordingList listed = ListRecordings(folder);
  std::vector<prompts::RoleOfFile> inputs;
  for (const std::filesystem::path& name : listed.names) inputs.push_back({folder / name, "a recording reported on"});
  prompts::RefuseSameFiles(options.outputs, inputs);
  const float gain = options.gain.value_or(DefaultGain(options.prepared));
  const std::string language = LanguageOf(options.language.value_or(kDefaultLanguage)).word;
  Report report;
  report.title = EscapedName(folder);
  report.languages = {language};
  report.warnings = listed.warnings;
  for (const std::filesystem::path& name : listed.names) {
    report.rows.push_back(NewRow(language, RecordingNumber(name), EscapedName(name), "", "recorded", ""));
  }
  SourceRoom room(kSourceBytesAtOnce);
  InParallel(listed.names.size(), [&](std::size_t i) {
    Row& row = report.rows[i];
    const std::filesystem::path file = folder / listed.names[i];
    MeasuringOrDamaged(row, [&] {
      // A number the index has no entry for is refused as pack refuses it.
      CheckIndexNumber(row.number, EscapedName(file));
      PlayedRecording played = options.prepared ? prepare::RecordingAsPrepared(file, options.preparation, gain)
                                                : RecordingAsPacked(file, gain);
      // A file the pack takes byte for byte may be no sound file at all.
      std::optional<prepare::SourceSignal> source;
      SourceRoom::Taken taken;
      try {
        source = HeldSource(room, file, options.preparation, taken);
      } catch (const Exception&) {
      }
      MeasureRow(row, std::move(source), std::move(played.samples), played.rate, TrimLevel(options),
                 options.keepSignals);
    });
  });
  prepare::Budget budget{0, options.prepared ? options.preparation.rate : kDeviceRate};
  for (const Row& row : report.rows) {
    budget.sampleBytes += row.device.samples;
    if (!options.prepared && row.measured) budget.rate = row.device.rate;
  }
  report.budgets.push_back({language, budget});
  return report;
}

Report OfBank(const std::filesystem::path& bank, const ReportOptions& options) {
  const std::vector<std::uint8_t> bytes = ReadArchiveFile(bank);
  const ArchiveSummary summary = InspectArchive(bytes, EscapedName(bank));
  // A code the program knows no language of is reported all the same, as
  // inspect shows it.
  const Language* known = FindLanguage(summary.language);
  const std::string language = known ? known->word : "code " + std::to_string(summary.language);
  Report report;
  report.title = EscapedName(bank);
  report.languages = {language};
  for (const ArchiveEntry& entry : summary.entries) {
    report.rows.push_back(NewRow(language, entry.number, "entry " + std::to_string(entry.number), "", "recorded", ""));
  }
  InParallel(summary.entries.size(), [&](std::size_t i) {
    const ArchiveEntry& entry = summary.entries[i];
    const auto begin = bytes.begin() + entry.offset;
    std::vector<std::uint8_t> samples(begin, begin + entry.length);
    // An entry is its own source: nothing of what it was made from is left.
    prepare::SourceSignal source{{"bank entry", "8-bit", static_cast<int>(options.bankRate), 1,
                                  static_cast<double>(entry.length) / options.bankRate},
                                 measure::DeviceLevels(samples)};
    MeasureRow(report.rows[i], std::move(source), std::move(samples), options.bankRate, TrimLevel(options),
               options.keepSignals);
  });
  report.budgets.push_back({language, {summary.dataSize, options.bankRate}});
  return report;
}

// The rows of a list already read, measured, with the flags each has
// alone.
Report MeasuredTable(const prompts::ListTable& table, const ReportOptions& options) {
  const float gain = options.gain.value_or(DefaultGain(true));
  // Every cell's samples come from status, which speaks and prepares them
  // (or takes them from the cache) as build does, once: measured here on
  // the device's side as they come, kept only for the HTML.
  std::map<std::pair<std::size_t, std::uint8_t>, Row> made;
  prompts::StatusOptions statusOptions{
      options.language, options.preparation, options.voices, options.cache, [&](const prompts::PreparedCell& cell) {
        Row& row = made[{cell.row, cell.language}];
        row.spoken = cell.spoken;
        if (cell.spoken) row.source = SpokenSource(*cell.prepared);
        MeasureDevice(row, Gained(std::move(cell.prepared->samples), gain, row.clippedByGain), options.preparation.rate,
                      options.keepSignals);
      }};
  const prompts::ListStatus status = prompts::StatusOfTable(table, statusOptions);
  Report report;
  report.title = table.label;
  report.warnings = status.warnings;
  if (!status.cacheWarning.empty()) report.warnings.push_back(status.cacheWarning);
  std::vector<std::pair<std::size_t, std::filesystem::path>> recordings;  // rows whose source is to be measured
  for (const std::uint8_t language : status.languages) {
    const std::string word = LanguageOf(language).word;
    report.languages.push_back(word);
    for (std::size_t i = 0; i < status.rows.size(); ++i) {
      const prompts::StatusRow& listed = status.rows[i];
      const prompts::StatusCell& cell = listed.cells.at(language);
      const auto cells = table.rows[i].cells.find(language);
      Row& row = report.rows.emplace_back(NewRow(word, listed.number, listed.name,
                                                 cells == table.rows[i].cells.end() ? "" : cells->second.text,
                                                 prompts::CellStateWord(cell.state), cell.detail));
      if (cell.state == prompts::CellState::kRecorded || cell.state == prompts::CellState::kPlaceholder)
        row.detail.clear();
      const auto found = made.find({i, language});
      if (found == made.end()) continue;
      TakeMeasures(row, found->second);
      if (!row.spoken) recordings.emplace_back(report.rows.size() - 1, table.folder / cell.recording);
    }
  }
  SourceRoom room(kSourceBytesAtOnce);
  InParallel(recordings.size(), [&](std::size_t r) {
    Row& row = report.rows[recordings[r].first];
    MeasuringOrDamaged(row, [&] {
      SourceRoom::Taken taken;
      MeasureSource(row, HeldSource(room, recordings[r].second, options.preparation, taken), TrimLevel(options),
                    options.keepSignals);
    });
  });
  for (Row& row : report.rows) FinishRow(row);
  for (const prompts::LanguageBudget& budget : status.budgets) {
    report.budgets.push_back({LanguageOf(budget.language).word, budget.budget});
  }
  return report;
}

// The files a list's report reads: the list (when its file is known) and
// every recording of the languages reported, as status finds them.
std::vector<prompts::RoleOfFile> ListInputs(const std::filesystem::path& list, const prompts::ListTable& table,
                                            const ReportOptions& options) {
  std::vector<prompts::RoleOfFile> inputs;
  if (!list.empty()) inputs.push_back({list, "the prompt list"});
  for (const prompts::ListRow& row : table.rows) {
    for (const auto& [language, cells] : row.cells) {
      if (cells.recording.empty() || (options.language && language != *options.language)) continue;
      inputs.push_back(
          {table.folder / prompts::FindRecording(table.folder, prompts::RecordingPath(cells.recording)).recording,
           "the " + std::string(LanguageOf(language).word) + " recording of " + row.name});
    }
  }
  return inputs;
}

// A report flagged against its languages, the rows with flags first.
Report Finished(Report report, const ReportOptions& options) {
  report.spreadLu = options.spreadLu;
  FlagAgainstLanguages(report.rows, options.spreadLu);
  std::stable_partition(report.rows.begin(), report.rows.end(), [](const Row& row) { return !row.flags.empty(); });
  return report;
}

}  // namespace

Report ReportOf(const std::filesystem::path& what, const ReportOptions& options) {
  prepare::CheckOptions(options.preparation);
  std::error_code ec;
  if (std::filesystem::is_directory(what, ec)) return Finished(OfFolder(what, options), options);
  if (HasExtension(what, std::string(".") + kArchiveExtension)) {
    prompts::RefuseSameFiles(options.outputs, std::vector<prompts::RoleOfFile>{{what, "the bank reported on"}});
    return Finished(OfBank(what, options), options);
  }
  const prompts::ListTable table = prompts::ReadListTable(what);
  prompts::RefuseSameFiles(options.outputs, ListInputs(what, table, options));
  Report report = Finished(MeasuredTable(table, options), options);
  report.title = EscapedName(what.filename());
  return report;
}

Report ReportOfTable(const prompts::ListTable& table, const ReportOptions& options) {
  prepare::CheckOptions(options.preparation);
  prompts::RefuseSameFiles(options.outputs, ListInputs({}, table, options));
  return Finished(MeasuredTable(table, options), options);
}

Row ListPromptRow(const prompts::ListTable& table, std::size_t index, std::uint8_t language,
                  const ReportOptions& options) {
  prepare::CheckOptions(options.preparation);
  prompts::ListTable one = table;
  one.rows = {table.rows.at(index)};
  ReportOptions asked = options;
  asked.language = language;
  return std::move(MeasuredTable(one, asked).rows.at(0));
}

}  // namespace tamberlo::report
