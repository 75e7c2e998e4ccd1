/*
 * Turns the flags of one subcommand into a BuildRequest, runs it and reports the outcome.
 * AddBuildCommand binds the options to a BuildCommand shared with the callbacks, and Run completes
 * the request according to where the archive and header go. Conflicting flags are refused before
 * BuildFromList is called; after it come the warnings, then the header if it goes to standard
 * output, and last the report, as JSON or as lines of text.
 */
#include <algorithm>
#include <iomanip>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cache_options.h"
#include "commands.h"
#include "firmware_options.h"
#include "options.h"
#include "output.h"
#include "preparation_options.h"
#include "preparation_report.h"
#include "tamberlo/gain_clipping.h"
#include "tamberlo/list_build.h"
#include "voice_options.h"

namespace tamberlo::cli {
namespace {

struct BuildCommand {
  std::filesystem::path output;
  std::filesystem::path header;  // empty: none; "-": standard output
  prompts::BuildRequest request;
  bool quiet = false;
  bool json = false;
  bool strict = false;  // a gain that clips fails the build
};

// Used by both the strict check and the later warning, so that the two count clipped samples in
// the same way.
GainClipping ClippingOf(const prompts::BuildResult& result) {
  GainClipping clipping;
  for (const auto& prompt : result.prompts) clipping.Add(prompt.prompt.name, prompt.clippedSamples, false);
  return clipping;
}

void Run(BuildCommand& flags) {
  RefuseListFromStandardInput(flags.request.list);
  const bool archiveOut = IsStandardOutput(flags.output);
  const bool headerOut = !flags.header.empty() && IsStandardOutput(flags.header);
  // Both would go to the same stream, mixing archive bytes with header text.
  if (archiveOut && headerOut) throw CLI::ValidationError("--header", "- is taken by the archive (-o -)");
  if (archiveOut && flags.request.firmware.depfile) {
    throw CLI::ValidationError("--depfile", "its rule names the archive's file as the target: give -o FILE");
  }
  RefuseUnusableArchiveName(flags.output);
  // The request gets a path only for a real file. For "-" the archive goes out through
  // deliverArchive instead, and the header comes back as text in the result.
  if (!archiveOut) flags.request.archive = flags.output;
  if (!flags.header.empty() && !headerOut) flags.request.header = flags.header;
  flags.request.headerText = headerOut;
  if (archiveOut)
    flags.request.deliverArchive = [&flags](std::span<const std::uint8_t> bytes) { WriteArchive(flags.output, bytes); };
  // The same fallback serves both clipping messages, so they can name a gain even when no option
  // set one.
  const float gain = flags.request.options.gain.value_or(DefaultGain(true));
  // The strict check sits in this hook because its message promises that nothing was written;
  // after BuildFromList it would come too late. Capturing flags by reference holds, as the build
  // ends before Run does.
  flags.request.beforeWriting = [&flags, gain](const prompts::BuildResult& built) {
    const GainClipping clipping = ClippingOf(built);
    if (flags.strict && clipping.Any()) {
      throw ELimitError(clipping.Message(gain, GainClipping::Setting::kOption, true) +
                        "; nothing was written (--strict)");
    }
  };
  const prompts::BuildResult result = prompts::BuildFromList(flags.request);
  for (const auto& prompt : result.prompts) PrintWarnings(prompt.warnings);
  if (!result.cacheWarning.empty()) PrintWarning(result.cacheWarning);
  if (const GainClipping clipping = ClippingOf(result); clipping.Any())
    PrintWarning(clipping.Message(gain, GainClipping::Setting::kOption, true));
  if (headerOut) std::cout << result.header << std::flush;
  const bool headerWritten = result.headerWritten;
  // Once the archive or the header takes standard output, the report moves to standard error, so a
  // pipe receives nothing but the requested bytes.
  std::ostream& report = archiveOut || headerOut ? std::cerr : std::cout;
  if (flags.json) {
    nlohmann::json out;
    out["prompts"] = nlohmann::json::array();
    for (const auto& prompt : result.prompts) {
      // The size given is that of the prompt as a WAV file: 1000 sample bytes count as 1044.
      nlohmann::json entry = OutcomeJson(prompt.outcome, kWavHeaderSize + prompt.sampleBytes);
      entry["number"] = prompt.prompt.number;
      entry["name"] = prompt.prompt.name;
      entry["placeholder"] = prompt.placeholder;
      if (prompt.placeholder) entry["voice"] = VoiceJson(prompt.voice);
      entry["sampleBytes"] = prompt.sampleBytes;
      entry["clippedByGain"] = prompt.clippedSamples;
      entry["cached"] = prompt.cached;
      out["prompts"].push_back(entry);
    }
    // Merges the budget's keys into the top level of the object, where a key already present would
    // be overwritten.
    out.update(BudgetJson(result.budget));
    out["archiveBytes"] = result.archive.size();
    if (!flags.header.empty()) out["headerWritten"] = headerWritten;
    report << out.dump(2) << "\n";
    return;
  }
  // Comes after the JSON branch, so --json prints its report even with --quiet; the warnings are
  // already out by now.
  if (flags.quiet) return;
  for (const auto& prompt : result.prompts) {
    report << std::setw(3) << prompt.prompt.number << "  " << prompt.prompt.name << "  "
           << (prompt.placeholder ? "placeholder (" + VoiceText(prompt.voice) + ")  " : "")
           << OutcomeLine(prompt.outcome, kWavHeaderSize + prompt.sampleBytes) << "\n";
  }
  const auto cached = std::count_if(result.prompts.begin(), result.prompts.end(),
                                    [](const prompts::BuiltPrompt& prompt) { return prompt.cached; });
  report << "Built " << result.prompts.size() << " prompts";
  if (cached > 0) report << " (" << cached << " from the cache)";
  report << ": " << BudgetLine(result.budget) << ", archive " << result.archive.size() << " bytes";
  if (!flags.header.empty()) report << (headerWritten ? ", header written" : ", header unchanged");
  report << "\n";
}

}  // namespace

void AddBuildCommand(CLI::App& app) {
  // Options store their values through references into this object, after this function has
  // returned. The callbacks hold copies of the pointer, which keep it alive until Run is called.
  auto flags = std::make_shared<BuildCommand>();
  auto* command = app.add_subcommand(
      "build", "Build the bank of one language from a prompt list (CSV: number, name, chinese, chinese_text, ...)");
  AddPath(*command, "LIST", flags->request.list,
          "The prompt list (a file, not - for standard input); recordings are found from its folder", ListName())
      ->required();
  AddPath(*command, "-o,--output", flags->output, "Archive to write; - writes it to standard output", ArchiveName())
      ->required();
  AddLanguage(*command, flags->request.options.language, "Which columns give the recordings and texts", true);
  AddPath(*command, "--header", flags->header,
          "Also write a C header with an enum NAME = number for every prompt, the same for every language (only "
          "when it changes; - writes it to standard output)",
          "FILE.h");
  AddGain(*command, flags->request.options.gain,
          std::string("Gain applied to every prepared sample (default ") + kPreparedGainText + ": the prepared level)");
  command->add_flag_callback(
      "--no-placeholders", [flags] { flags->request.options.placeholders = false; },
      "Make a missing recording an error instead of speaking its text as a placeholder");
  command->add_flag("-q,--quiet", flags->quiet, "Print nothing but warnings and errors");
  command->add_flag("--strict", flags->strict,
                    "Fail (exit 1, nothing written) when the gain clips any sample, instead of warning");
  command->add_flag("--json", flags->json, "Print the report as one JSON object");
  AddPreparationOptions(*command, flags->request.options.preparation, "Samples per second in the bank",
                        std::to_string(kDefaultPreparedRate));
  AddVoiceOptions(*command, flags->request.options.voices);
  AddFirmwareOptions(*command, flags->request.firmware);
  AddCacheOptions(*command, flags->request.options.cache);
  command->callback([flags] { Run(*flags); });
}

}  // namespace tamberlo::cli
