#include "tamberlo/report.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "rows.h"
#include "tamberlo/archive.h"
#include "tamberlo/archive_format.h"
#include "tamberlo/ascii_case.h"
#include "tamberlo/gain.h"
#include "tamberlo/list_status.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/recording_number.h"
#include "tamberlo/scan.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo::report {
namespace {

// Runs work(i) for every i below count on the machine's cores.
template <typename Work>
void InParallel(std::size_t count, const Work& work) {
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, count == 0 ? 1 : count);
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

// What a list's prompt needs measuring in a language: a recording to
// prepare or a placeholder's speech (neither for a prompt the bank holds
// nothing of).
struct CellJob {
  std::filesystem::path recording;
  std::vector<std::uint8_t> speech;
  bool Any() const { return !recording.empty() || !speech.empty(); }
};

// The row of table.rows[index] in language, not yet measured, and what it
// needs: a placeholder is spoken here (see OfList).
CellJob StartListRow(Row& row, const prompts::ListTable& table, std::size_t index, std::uint8_t language,
                     const prompts::StatusCell& cell, const prompts::Voice& voice) {
  const prompts::ListRow& listed = table.rows[index];
  const auto cells = listed.cells.find(language);
  row = NewRow(LanguageOf(language).word, listed.number, listed.name,
               cells == listed.cells.end() ? "" : cells->second.text, prompts::CellStateWord(cell.state), cell.detail);
  CellJob job;
  if (cell.state == prompts::CellState::kRecorded) {
    row.detail.clear();
    job.recording = table.folder / cell.recording;
  } else if (cell.state == prompts::CellState::kPlaceholder ||
             (cell.state == prompts::CellState::kUntranslated && cells != listed.cells.end() &&
              !cells->second.text.empty())) {
    // An untranslated text is spoken all the same: the bank holds it.
    if (cell.state == prompts::CellState::kPlaceholder) row.detail.clear();
    row.spoken = true;
    MeasuringOrDamaged(row, [&] {
      const std::string& speech = cells->second.speech.empty() ? cells->second.text : cells->second.speech;
      job.speech = prompts::SpeakPlaceholder(speech, language, voice, "prompt " + listed.name);
    });
  }
  return job;
}

void MeasureListRow(Row& row, CellJob& job, const ReportOptions& options) {
  if (!job.Any()) return;
  const float gain = options.gain.value_or(DefaultGain(true));
  MeasuringOrDamaged(row, [&] {
    const std::string label = "placeholder for prompt " + row.name;
    prepare::Prepared prepared = job.recording.empty() ? prepare::PrepareBytes(job.speech, label, options.preparation)
                                                       : prepare::PrepareFile(job.recording, options.preparation);
    prepare::SourceSignal source = job.recording.empty()
                                       ? prepare::ReadSourceBytes(job.speech, label, options.preparation)
                                       : prepare::ReadSourceFile(job.recording, options.preparation);
    job.speech = {};
    std::vector<std::uint8_t> samples = Gained(std::move(prepared.samples), gain, row.clippedByGain);
    MeasureRow(row, std::move(source), std::move(samples), options.preparation.rate, TrimLevel(options),
               options.keepSignals);
  });
}

Report OfList(const std::filesystem::path& list, const ReportOptions& options) {
  const prompts::ListStatus status =
      prompts::StatusOfList(list, {options.language, options.preparation, options.voices, {}});
  const prompts::ListTable table = prompts::ReadListTable(list);
  Report report;
  report.title = EscapedName(list.filename());
  std::vector<std::pair<std::size_t, CellJob>> jobs;  // by row
  for (const std::uint8_t language : status.languages) {
    report.languages.push_back(LanguageOf(language).word);
    const prompts::Voice voice = prompts::ResolveVoice(language, prompts::VoiceOf(options.voices, language));
    for (std::size_t i = 0; i < status.rows.size(); ++i) {
      // Placeholders are spoken here, one at a time, before the workers
      // start: the speech engine runs in a child process, not to be forked
      // beside them.
      CellJob job =
          StartListRow(report.rows.emplace_back(), table, i, language, status.rows[i].cells.at(language), voice);
      if (job.Any()) jobs.emplace_back(report.rows.size() - 1, std::move(job));
    }
  }
  InParallel(jobs.size(), [&](std::size_t j) { MeasureListRow(report.rows[jobs[j].first], jobs[j].second, options); });
  for (const prompts::LanguageBudget& budget : status.budgets) {
    report.budgets.push_back({LanguageOf(budget.language).word, budget.budget});
  }
  return report;
}

Report OfFolder(const std::filesystem::path& folder, const ReportOptions& options) {
  const RecordingList listed = ListRecordings(folder);
  const float gain = options.gain.value_or(DefaultGain(options.prepared));
  const std::string language = LanguageOf(options.language.value_or(kDefaultLanguage)).word;
  Report report;
  report.title = EscapedName(folder);
  report.languages = {language};
  report.warnings = listed.warnings;
  for (const std::filesystem::path& name : listed.names) {
    report.rows.push_back(NewRow(language, RecordingNumber(name), EscapedName(name), "", "recorded", ""));
  }
  InParallel(listed.names.size(), [&](std::size_t i) {
    Row& row = report.rows[i];
    const std::filesystem::path file = folder / listed.names[i];
    MeasuringOrDamaged(row, [&] {
      PlayedRecording played = options.prepared ? prepare::RecordingAsPrepared(file, options.preparation, gain)
                                                : RecordingAsPacked(file, gain);
      // A file the pack takes byte for byte may be no sound file at all.
      std::optional<prepare::SourceSignal> source;
      try {
        source = prepare::ReadSourceFile(file, options.preparation);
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
  const std::string language = LanguageOf(summary.language).word;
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

}  // namespace

Report ReportOf(const std::filesystem::path& what, const ReportOptions& options) {
  prepare::CheckOptions(options.preparation);
  std::error_code ec;
  Report report = std::filesystem::is_directory(what, ec)                    ? OfFolder(what, options)
                  : HasExtension(what, std::string(".") + kArchiveExtension) ? OfBank(what, options)
                                                                             : OfList(what, options);
  report.spreadLu = options.spreadLu;
  FlagAgainstLanguages(report.rows, options.spreadLu);
  std::stable_partition(report.rows.begin(), report.rows.end(), [](const Row& row) { return !row.flags.empty(); });
  return report;
}

Row ListPromptRow(const prompts::ListTable& table, std::size_t index, std::uint8_t language,
                  const prompts::StatusCell& cell, const ReportOptions& options) {
  prepare::CheckOptions(options.preparation);
  Row row;
  CellJob job = StartListRow(row, table, index, language, cell,
                             prompts::ResolveVoice(language, prompts::VoiceOf(options.voices, language)));
  MeasureListRow(row, job, options);
  return row;
}

}  // namespace tamberlo::report
