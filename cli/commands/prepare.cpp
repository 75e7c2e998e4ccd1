/*
 * Converts recordings into the device's WAV format in an output folder and reports on each. Run
 * gives PrepareToFolder two callbacks: one warns when the estimate does not fit, the other prints
 * or collects each outcome as it comes. A recording that fails is reported and counted, and the
 * status turns to 1 at the end, after the summary. With --json the outcomes are held back and
 * printed as one object.
 */
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "options.h"
#include "output.h"
#include "preparation_options.h"
#include "preparation_report.h"
#include "tamberlo/prepare_batch.h"

namespace tamberlo::cli {
namespace {

struct PrepareCommand {
  std::vector<std::filesystem::path> inputs;
  std::filesystem::path output;
  prepare::Options options;
  bool quiet = false;
  bool json = false;
  bool force = false;
};

void Run(const PrepareCommand& flags) {
  nlohmann::json recordings = nlohmann::json::array();
  prepare::FolderWriting writing;
  writing.replaceExisting = flags.force;
  writing.onEstimate = [&](const prepare::Budget& estimate) {
    if (!estimate.Fits()) PrintWarning(estimate.Problem());
  };
  writing.onRecording = [&](const prepare::Outcome& outcome) {
    // A failed recording counts as 0 bytes; adding the header would show a size for a file that
    // has no samples.
    const std::uint64_t bytes = outcome.error.empty() ? kWavHeaderSize + outcome.sampleBytes : 0;
    // --json is tested before --quiet, here and in the summary, so giving both still prints the
    // JSON.
    if (flags.json) {
      recordings.push_back(OutcomeJson(outcome, bytes));
    } else if (outcome.error.empty() && !flags.quiet) {
      std::cout << OutcomeLine(outcome, bytes) << "\n";
    }
    PrintWarnings(outcome.prepared.warnings);
    if (!outcome.error.empty()) PrintError(outcome.error);
  };
  prepare::FolderReport report;
  try {
    report = prepare::PrepareToFolder(flags.inputs, flags.output, flags.options, writing);
  } catch (const EWouldReplaceError& e) {
    // Thrown again with the option added, since the library's message does not know of --force.
    throw EWouldReplaceError(e.Message() + " (--force replaces them)");
  }
  PrintWarnings(report.warnings);
  if (flags.json) {
    nlohmann::json out;
    out["recordings"] = recordings;
    // update merges the budget's keys into the top level, beside recordings, instead of nesting
    // them.
    out.update(BudgetJson(report.budget));
    out["failures"] = report.failures;
    std::cout << out.dump(2) << "\n";
  } else if (!flags.quiet) {
    // report.recordings holds the failed ones too: with 10 recordings and 2 failures this prints 8
    // of 10.
    std::cout << "Prepared " << report.recordings.size() - report.failures << " of " << report.recordings.size()
              << " recordings: " << BudgetLine(report.budget) << "\n";
  }
  if (report.failures > 0) throw CLI::RuntimeError(1);
}

}  // namespace

void AddPrepareCommand(CLI::App& app) {
  auto flags = std::make_shared<PrepareCommand>();
  auto* command = app.add_subcommand(
      "prepare", "Convert recordings of any format into the device's: plain 8-bit unsigned mono WAV at --rate");
  AddPaths(*command, "INPUT", flags->inputs, "Recordings, or folders whose entries are taken as the scan takes them",
           "INPUT")
      ->required();
  AddPath(*command, "-o,--output", flags->output, "Folder for the prepared recordings (<stem>.wav each)", "OUTDIR")
      ->required()
      ->check(CLI::Validator(
          [](std::string& text) {
            // An empty result accepts the value and any other is the error shown. Only the exact
            // text - is refused, so ./- passes and names a folder called -.
            return text == kStandardOutput ? std::string(
                                                 "prepare writes a folder of files, which standard output (-) "
                                                 "cannot hold; name a folder (./- for one named -)")
                                           : std::string();
          },
          "", ""));
  command->add_flag("-q,--quiet", flags->quiet, "Print nothing but warnings and errors");
  command->add_flag("--json", flags->json, "Print the report as one JSON object");
  command->add_flag("--force", flags->force,
                    "Replace files already in OUTDIR under an output's name (otherwise nothing is written)");
  AddPreparationOptions(*command, flags->options, "Samples per second of the output",
                        std::to_string(kDefaultPreparedRate));
  command->callback([flags] { Run(*flags); });
}

}  // namespace tamberlo::cli
