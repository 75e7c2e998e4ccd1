#include <iomanip>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "options.h"
#include "output.h"
#include "preparation_report.h"
#include "tamberlo/prompt_list.h"

namespace tamberlo::cli {
namespace {

struct BuildCommand {
  std::filesystem::path list;
  std::filesystem::path output;
  std::optional<std::filesystem::path> header;
  prompts::BuildOptions options;
  bool quiet = false;
  bool json = false;
};

void Run(const BuildCommand& o) {
  const prompts::BuildResult result =
      prompts::BuildBank(prompts::ReadPromptList(o.list, o.options.language), o.options);
  for (const auto& prompt : result.prompts) PrintWarnings(prompt.warnings);
  WriteArchive(o.output, result.archive);
  bool headerWritten = false;
  if (o.header) {
    headerWritten =
        prompts::WriteIfChanged(*o.header, prompts::FirmwareHeader(result, *o.header, o.list.filename().string()));
  }
  std::ostream& report = ReportStream(o.output);
  if (o.json) {
    nlohmann::json out;
    out["prompts"] = nlohmann::json::array();
    for (const auto& prompt : result.prompts) {
      nlohmann::json entry = OutcomeJson(prompt.outcome, kWavHeaderSize + prompt.sampleBytes);
      entry["number"] = prompt.prompt.number;
      entry["name"] = prompt.prompt.name;
      entry["placeholder"] = prompt.placeholder;
      entry["sampleBytes"] = prompt.sampleBytes;
      entry["clippedByGain"] = prompt.clippedSamples;
      out["prompts"].push_back(entry);
    }
    out["sampleBytes"] = result.budget.sampleBytes;
    out["bytesLeft"] = result.budget.BytesLeft();
    out["secondsUsed"] = result.budget.SecondsUsed();
    out["secondsLeft"] = result.budget.SecondsThatFit() - result.budget.SecondsUsed();
    out["archiveBytes"] = result.archive.size();
    if (o.header) out["headerWritten"] = headerWritten;
    report << out.dump(2) << "\n";
    return;
  }
  if (o.quiet) return;
  for (const auto& prompt : result.prompts) {
    report << std::setw(3) << prompt.prompt.number << "  " << prompt.prompt.name << "  "
           << (prompt.placeholder ? "placeholder  " : "")
           << OutcomeLine(prompt.outcome, kWavHeaderSize + prompt.sampleBytes) << "\n";
  }
  report << "Built " << result.prompts.size() << " prompts: " << BudgetLine(result.budget) << ", archive "
         << result.archive.size() << " bytes";
  if (o.header) report << (headerWritten ? ", header written" : ", header unchanged");
  report << "\n";
}

}  // namespace

void AddBuildCommand(CLI::App& app) {
  auto o = std::make_shared<BuildCommand>();
  auto* command = app.add_subcommand(
      "build", "Build the bank of one language from a prompt list (CSV: number, name, chinese, chinese_text, ...)");
  AddPath(*command, "LIST", o->list, "The prompt list; recordings are found from its folder", "LIST.csv")->required();
  AddPath(*command, "-o,--output", o->output, "Archive to write; - writes it to standard output", "FILE.tb")
      ->required();
  AddLanguage(*command, o->options.language, "Which columns give the recordings and texts")->required();
  command
      ->add_option_function<std::string>(
          "--header", [o](const std::string& text) { o->header = PathArgument(text); },
          "Also write a C header with an enum NAME = number for every prompt (only when it changes)")
      ->type_name("FILE.h");
  AddGain(*command, o->options.gain,
          std::string("Gain applied to every prepared sample (default ") + kPreparedGainText + ": the prepared level)");
  command->add_flag_callback(
      "--no-placeholders", [o] { o->options.placeholders = false; },
      "Make a missing recording an error instead of speaking its text as a placeholder");
  command->add_flag("-q,--quiet", o->quiet, "Print nothing but warnings and errors");
  command->add_flag("--json", o->json, "Print the report as one JSON object");
  AddPreparationOptions(*command, o->options.preparation, "Samples per second in the bank",
                        std::to_string(kDefaultPreparedRate));
  command->callback([o] { Run(*o); });
}

}  // namespace tamberlo::cli
