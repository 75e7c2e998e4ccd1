/*
 * Asks where each prompt of a list stands in each language and prints the answer as a table with
 * notes or as one JSON object. The flags are bound into a shared StatusCommand; Run, called from
 * the parse, gets one ListStatus from the library and hands it to PrintText or StatusJson.
 * Warnings go to standard error, so standard output carries the report alone. The exit status is
 * decided last, from Done(), whichever form was printed.
 */
#include <algorithm>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cache_options.h"
#include "commands.h"
#include "options.h"
#include "output.h"
#include "preparation_options.h"
#include "preparation_report.h"
#include "tamberlo/list_status.h"
#include "tamberlo/message_text.h"
#include "voice_options.h"

namespace tamberlo::cli {
namespace {

constexpr int kSomethingToDo = 1;  // as check has it: a CI job stops the release

// The options' callbacks write into these fields by reference, so the struct must live until the
// parse is over. language holds a value even without --language; languageOption is kept so that
// Run can tell whether it was given.
struct StatusCommand {
  std::filesystem::path list;
  std::uint8_t language = kDefaultLanguage;
  CLI::Option* languageOption = nullptr;
  prompts::StatusOptions options;
  bool json = false;
};

std::string CellLabel(const prompts::StatusRow& row, std::uint8_t language) {
  return row.name + " (" + std::to_string(row.number) + ") " + LanguageOf(language).word;
}

// What a cell that is not recorded needs said, or empty.
std::string CellNote(const prompts::StatusCell& cell) {
  // What detail holds depends on the state: the text to speak for a placeholder, the reason for
  // the other states that are not recorded.
  switch (cell.state) {
    case prompts::CellState::kRecorded:
      return {};
    case prompts::CellState::kPlaceholder:
      return "placeholder for " + Quoted(cell.detail);
    default:
      return std::string(prompts::CellStateWord(cell.state)) + ": " + EscapeControlCharacters(cell.detail);
  }
}

// Cells padded to the width of their column, the last left as it is.
std::string TableLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    line += cells[i];
    // Each width is at least the size of its cells, which keeps this unsigned subtraction from
    // wrapping. "name" in a column 10 wide gets 10 - 4 + 2 = 8 spaces, the 2 being the gap between
    // columns.
    if (i + 1 < cells.size()) line += std::string(widths[i] - cells[i].size() + 2, ' ');
  }
  return line + "\n";
}

// One row per prompt, one column per language, each as wide as its widest
// cell; numbers to the right.
void PrintTable(const prompts::ListStatus& status) {
  std::vector<std::vector<std::string>> lines = {{"number", "name"}};
  for (const std::uint8_t language : status.languages) lines[0].emplace_back(LanguageOf(language).word);
  for (const auto& row : status.rows) {
    const std::string number = std::to_string(row.number);
    // 6 is the length of the heading "number", so 42 gets four spaces before it; the subtraction
    // counts on at most six digits.
    lines.push_back({std::string(6 - number.size(), ' ') + number, row.name});
    // Same order as the headings above. at() throws when a row has no cell for one of the
    // languages, so each row must have them all.
    for (const std::uint8_t language : status.languages)
      lines.back().emplace_back(prompts::CellStateWord(row.cells.at(language).state));
  }
  // A first pass finds the widths, since no line can be padded before all are known. Every line
  // has as many cells as the heading, so the index stays within widths.
  std::vector<std::size_t> widths(lines[0].size());
  for (const auto& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
  }
  for (const auto& line : lines) std::cout << TableLine(line, widths);
}

// The table shows only the word for each state; the details follow it, one line for each cell with
// a note, then the files no row names and the budgets.
void PrintText(const prompts::ListStatus& status) {
  PrintTable(status);
  for (const auto& row : status.rows) {
    for (const std::uint8_t language : status.languages) {
      if (const std::string note = CellNote(row.cells.at(language)); !note.empty())
        std::cout << CellLabel(row, language) << ": " << note << "\n";
    }
  }
  for (const auto& file : status.unlisted) std::cout << "No row names " << EscapedNameBytes(file) << "\n";
  for (const auto& language : status.budgets) {
    std::cout << LanguageOf(language.language).word << ": " << BudgetLine(language.budget)
              << (language.budget.Fits() ? ", fits" : ", does not fit") << "; placeholders in "
              << VoiceText(language.voice) << "\n";
  }
}

// Keys come and go with the state: "text" for a placeholder, "reason" for other unrecorded cells,
// neither for a recorded one, and "recording" only when there is a file name.
nlohmann::json CellJson(const prompts::StatusCell& cell) {
  nlohmann::json out = {{"state", prompts::CellStateWord(cell.state)}, {"sampleBytes", cell.sampleBytes}};
  if (!cell.recording.empty()) out["recording"] = EscapedName(cell.recording);
  if (cell.state == prompts::CellState::kPlaceholder) {
    out["text"] = cell.detail;
  } else if (cell.state != prompts::CellState::kRecorded) {
    out["reason"] = cell.detail;
  }
  return out;
}

nlohmann::json StatusJson(const prompts::ListStatus& status) {
  nlohmann::json out;
  // Made an array before the loop, so that an empty list is written as [] and not null; "prompts"
  // and "unlisted" likewise.
  out["languages"] = nlohmann::json::array();
  for (const std::uint8_t language : status.languages) out["languages"].push_back(LanguageOf(language).word);
  out["prompts"] = nlohmann::json::array();
  for (const auto& row : status.rows) {
    nlohmann::json entry = {{"number", row.number}, {"name", row.name}, {"line", row.line}};
    for (const auto& [language, cell] : row.cells) entry["cells"][LanguageOf(language).word] = CellJson(cell);
    out["prompts"].push_back(entry);
  }
  out["unlisted"] = nlohmann::json::array();
  for (const auto& file : status.unlisted) out["unlisted"].push_back(EscapedName(file));
  for (const auto& language : status.budgets) {
    // An object keyed by the language's word; the first budget creates "budgets", so without
    // budgets the key is absent.
    out["budgets"][LanguageOf(language.language).word] = {{"budget", BudgetJson(language.budget)},
                                                          {"voice", VoiceJson(language.voice)}};
  }
  out["done"] = status.Done();
  return out;
}

void Run(StatusCommand& flags) {
  RefuseListFromStandardInput(flags.list);
  // Left unset without --language, so that the default in flags.language is not mistaken for a
  // choice.
  if (flags.languageOption->count() > 0) flags.options.language = flags.language;
  const prompts::ListStatus status = prompts::StatusOfList(flags.list, flags.options);
  PrintWarnings(status.warnings);
  if (!status.cacheWarning.empty()) PrintWarning(status.cacheWarning);
  if (flags.json) {
    // Indented by two, with characters outside ASCII kept. Bytes that are not valid UTF-8 are
    // replaced, where the default handler would throw and leave no report.
    std::cout << StatusJson(status).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    PrintText(status);
  }
  // Thrown after the report is out; main turns it into the exit status.
  if (!status.Done()) throw CLI::RuntimeError(kSomethingToDo);
}

}  // namespace

void AddStatusCommand(CLI::App& app) {
  auto flags = std::make_shared<StatusCommand>();
  auto* command = app.add_subcommand(
      "status",
      "Say where each prompt of a list stands in each language (recorded, placeholder, missing, untranslated, "
      "damaged) and what each bank would take; writes nothing; exit 0 when every prompt is recorded and fits, 1 if "
      "not");
  AddPath(*command, "LIST", flags->list,
          "The prompt list (a file, not - for standard input); recordings are found from its folder", ListName())
      ->required();
  // Passing true keeps AddLanguage from marking a language as the default in the help, as status
  // has none; required(false) then makes the option optional after all.
  flags->languageOption =
      AddLanguage(*command, flags->language, "Only this language (every language of the list unless given)", true)
          ->required(false);
  command->add_flag("--json", flags->json, "Print the status as one JSON object");
  AddPreparationOptions(*command, flags->options.preparation, "Samples per second in the banks, for their budgets",
                        std::to_string(kDefaultPreparedRate));
  AddVoiceOptions(*command, flags->options.voices);
  AddCacheOptions(*command, flags->options.cache);
  command->callback([flags] { Run(*flags); });
}

}  // namespace tamberlo::cli
