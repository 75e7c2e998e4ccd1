/*
 * Measures the prompts of a list, the recordings of a folder or the entries of a bank, and prints
 * the result as a table, JSON or CSV, with an HTML page if asked. Run first settles which options
 * fit the kind of input and completes the ReportOptions, then calls ReportOf once, and every
 * output is made from that one Report. The page is written before the text, and the text moves to
 * standard error when the page takes standard output. The verdict on the --fail-on flags comes
 * last, as exit status 1, so a report that fails is still complete.
 */
#include "tamberlo/report.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cache_options.h"
#include "commands.h"
#include "options.h"
#include "output.h"
#include "preparation_options.h"
#include "preparation_report.h"
#include "program_setup.h"
#include "range_options.h"
#include "tamberlo/archive_format.h"
#include "tamberlo/ascii_case.h"
#include "tamberlo/message_text.h"
#include "tamberlo/voice_bank.h"
#include "voice_options.h"

namespace tamberlo::cli {
namespace {

constexpr int kFlagsFound = 1;  // a row has a flag of --fail-on: CI holds the release back

struct ReportCommand {
  std::filesystem::path what;
  std::uint8_t language = kDefaultLanguage;
  // Needed beside language, which holds a default: count() tells whether the language was asked
  // for.
  CLI::Option* languageOption = nullptr;
  report::ReportOptions options;
  PreparationFlags preparation;
  // Starts as the default set; a given --fail-on replaces it and does not add to it.
  std::vector<report::Flag> failOn{std::begin(report::kDefaultFailOn), std::end(report::kDefaultFailOn)};
  std::filesystem::path html;
  bool json = false;
  bool csv = false;
};

// JSON has no infinity or NaN, and a level in decibels is minus infinity for pure silence. Such a
// value becomes null, so a reader must expect null wherever Level is used.
nlohmann::json Level(double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(); }

nlohmann::json SignalJson(const report::SignalFigures& s) {
  return {{"rate", s.rate},
          {"samples", s.samples},
          {"seconds", s.seconds},
          {"peakDbfs", Level(s.peakDbfs)},
          {"loudnessLufs", Level(s.loudnessLufs)}};
}

// Gives the figure under a key that names its unit, so readers need not know what value means for
// each flag. The switch has no default, which lets a compiler warn when a new flag is not handled.
nlohmann::json FlagJson(const report::FlagFigure& f) {
  using report::Flag;
  switch (f.flag) {
    case Flag::kClipped:
      return {{"runs", static_cast<std::uint64_t>(f.value)}, {"samples", f.samples}};
    case Flag::kQuiet:
    case Flag::kLoud:
      return {{"lu", f.value}};
    case Flag::kCutStart:
    case Flag::kCutEnd:
    case Flag::kNoisy:
      return {{"dbfs", f.value}};
    case Flag::kLeadingSilence:
    case Flag::kTrailingSilence:
      return {{"seconds", f.value}};
    case Flag::kDcOffset:
      return {{"percent", f.value}};
    case Flag::kRateOutlier:
      return {{"ratio", f.value}};
    case Flag::kBandLimited:
      return {{"db", Level(f.value)}};
    case Flag::kSilent:
      return {{"samples", f.samples}};
    // Has no figure to tell, so it gets the empty object below; in a row's JSON the presence of
    // its key is the message.
    case Flag::kPlaceholder:
      break;
  }
  return nlohmann::json::object();
}

nlohmann::json RowJson(const report::Row& row) {
  nlohmann::json out = {{"language", row.language}, {"number", row.number}, {"name", row.name},
                        {"text", row.text},         {"state", row.state},   {"flags", nlohmann::json::object()}};
  if (!row.detail.empty()) out["detail"] = row.detail;
  for (const report::FlagFigure& f : row.flags) out["flags"][report::FlagName(f.flag)] = FlagJson(f);
  // A row that was not measured ends here: it has no device, clippedByGain or source keys, rather
  // than zeros that would pass for measurements.
  if (!row.measured) return out;
  out["device"] = SignalJson(row.device);
  out["clippedByGain"] = row.clippedByGain;
  if (row.source) {
    const report::SourceFigures& s = *row.source;
    // Must come before the lines below, which add their keys to this object; assigned later, it
    // would wipe them out.
    out["source"] = SignalJson(s.signal);
    out["source"]["format"] = {
        {"container", s.format.container}, {"encoding", s.format.encoding}, {"channels", s.format.channels}};
    if (s.levels) {
      const report::SourceLevels& l = *s.levels;
      // A share of 0.013 is given as 1.3, a percentage like the figure of the DC offset flag.
      out["source"]["meanPercent"] = 100 * l.meanShare;
      out["source"]["noiseFloorDbfs"] = Level(l.noiseFloorDbfs);
      out["source"]["headPeakDbfs"] = Level(l.headPeakDbfs);
      out["source"]["tailPeakDbfs"] = Level(l.tailPeakDbfs);
      out["source"]["leadingSilenceSeconds"] = l.leadingSilenceSeconds;
      out["source"]["trailingSilenceSeconds"] = l.trailingSilenceSeconds;
      // null stands for two cases: no figure was taken, or the figure is not finite.
      out["source"]["energyAbove4kHzDb"] =
          l.energyAboveBandLimitDb ? Level(*l.energyAboveBandLimitDb) : nlohmann::json();
    }
  }
  return out;
}

nlohmann::json ReportJson(const report::Report& r, const ReportCommand& flags) {
  nlohmann::json out = {{"title", r.title}, {"languages", r.languages}, {"spreadLu", r.spreadLu}};
  out["rows"] = nlohmann::json::array();
  for (const report::Row& row : r.rows) out["rows"].push_back(RowJson(row));
  // The budgets key appears only when there is at least one budget, unlike rows and failOn, which
  // are made as empty arrays first.
  for (const report::LanguageBudget& b : r.budgets) out["budgets"][b.language] = BudgetJson(b.budget);
  out["failOn"] = nlohmann::json::array();
  for (const report::Flag flag : flags.failOn) out["failOn"].push_back(report::FlagName(flag));
  out["fails"] = r.Fails(flags.failOn);
  return out;
}

// The kind of what is reported on, as ReportOf tells them apart.
bool IsBank(const std::filesystem::path& what) {
  // The error code keeps is_directory from throwing. A path that does not exist is no directory,
  // so a missing x.tb still counts as a bank, while a folder named x.tb does not.
  std::error_code ec;
  return HasExtension(what, std::string(".") + kArchiveExtension) && !std::filesystem::is_directory(what, ec);
}

// Changes flags.options on the way, so it relies on freshly parsed flags.
void Run(ReportCommand& flags) {
  RefuseListFromStandardInput(flags.what);
  if (flags.json && flags.csv) throw CLI::ValidationError("--csv", "--json and --csv each take standard output");
  std::error_code ec;
  const bool folder = std::filesystem::is_directory(flags.what, ec);
  const bool givenRate = flags.preparation.rate->count() > 0;
  const bool anyPreparation = std::any_of(flags.preparation.others.begin(), flags.preparation.others.end(),
                                          [](const CLI::Option* o) { return o->count() > 0; });
  if (IsBank(flags.what)) {
    // A bank's entries are played as they are, at --rate.
    if (anyPreparation || flags.options.gain)
      throw CLI::ValidationError("--gain", "a bank's entries are reported as they are: no gain or preparation");
    // For a bank the one rate option means the playing rate, so it is carried over from the
    // preparation options it was parsed into.
    flags.options.bankRate = flags.options.preparation.rate;
  }
  if (folder) {
    if (anyPreparation && !givenRate) throw CLI::ValidationError("--rate", "the preparation options need --rate");
    // A folder is prepared only when --rate was given, as in pack; the default rate alone does not
    // count.
    flags.options.prepared = givenRate;
  }
  // Left unset otherwise, so that a list is reported in every language and not just in the default
  // one.
  if (flags.languageOption->count() > 0) flags.options.language = flags.language;
  // The signals are kept just for the page; the table, JSON and CSV do without them, which saves
  // holding the samples.
  flags.options.keepSignals = !flags.html.empty();
  if (!flags.html.empty()) {
    RefuseFolderAsOutput(flags.html, "the page's", "report.html");
    // Refused before ReportOf, so nobody waits for the measuring only to be told that the output
    // cannot go there.
    if (IsStandardOutput(flags.html) && StandardOutputIsTerminal()) {
      throw CLI::ValidationError("-o",
                                 "standard output is a terminal, and the page is HTML for a browser: redirect "
                                 "it to a file (> report.html) or give -o FILE");
    }
    if (!IsStandardOutput(flags.html)) flags.options.outputs = {{flags.html, "report page"}};
  }
  const report::Report result = report::ReportOf(flags.what, flags.options);
  PrintWarnings(result.warnings);
  if (!flags.html.empty()) {
    const std::string page = report::HtmlText(result);
    // A view into page, which must outlive the SaveBuffer call.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
    if (IsStandardOutput(flags.html)) {
      std::cout << page << std::flush;
    } else {
      SaveBuffer(flags.html, bytes);
    }
  }
  // Keeps the text out of the page when both would go to standard output; this holds for --json
  // and --csv as well.
  std::ostream& out = IsStandardOutput(flags.html) ? std::cerr : std::cout;
  if (flags.json) {
    // By default dump throws on a string that is not valid UTF-8. With replace, a stray byte in a
    // name or text becomes the replacement character and the rest of the report survives.
    out << ReportJson(result, flags).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else if (flags.csv) {
    out << report::CsvText(result);
  } else {
    out << report::TableText(result);
    for (const report::LanguageBudget& b : result.budgets) {
      out << b.language << ": " << BudgetLine(b.budget) << (b.budget.Fits() ? ", fits" : ", does not fit") << "\n";
    }
  }
  out.flush();
  // Comes after the flush, so the text is out before the exception ends the command.
  if (result.Fails(flags.failOn)) throw CLI::RuntimeError(kFlagsFound);
}

std::string FlagNames() {
  std::string names;
  for (const report::Flag flag : report::kFlags)
    names += (names.empty() ? "" : ", ") + std::string(report::FlagName(flag));
  return names;
}

// Joined by commas without blanks, the form shown for --fail-on's value, unlike FlagNames, which
// makes a list for reading.
std::string DefaultFailOn() {
  std::string names;
  for (const report::Flag flag : report::kDefaultFailOn)
    names += (names.empty() ? "" : ",") + std::string(report::FlagName(flag));
  return names;
}

// --fail-on's flags: names separated by commas, blanks around them and
// capitals allowed, or none alone.
std::vector<report::Flag> FailOnFlags(const std::string& text) {
  const auto trimmed = [](std::string name) {
    // For a name of blanks alone the search gives npos, and erasing that many characters empties
    // the string. In the next line npos + 1 wraps round to 0, so an empty name stays empty.
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    return name;
  };
  // An empty list says that no flag is asked for; it differs from an empty text, which is refused
  // below.
  if (SameInAnyCase(trimmed(text), "none")) return {};
  std::vector<report::Flag> failOn;
  for (std::size_t at = 0; at <= text.size();) {
    // find gives npos after the last comma, and std::min turns that into the text's size; without
    // it, end + 1 would wrap to 0 and the loop would start again. For "a,b" the pieces start at 0
    // and 2, then at becomes 4, past the size of 3, and the loop ends.
    const std::size_t end = std::min(text.find(',', at), text.size());
    const std::string name = trimmed(text.substr(at, end - at));
    // The loop's <= also lets a piece start at the very end, so "a," is caught here: its second
    // piece starts at 2, the text's size, and is empty.
    if (name.empty()) {
      throw CLI::ValidationError(
          "--fail-on", Quoted(EscapedEcho(text)) + " has an empty name; give flags separated by commas, or none");
    }
    if (SameInAnyCase(name, "none"))
      throw CLI::ValidationError("--fail-on", "none stands alone, not among flags (" + Quoted(EscapedEcho(text)) + ")");
    const auto flag = report::FlagNamed(name);
    if (!flag)
      throw CLI::ValidationError("--fail-on", Quoted(EscapedEcho(name)) + " is no flag; the flags are " + FlagNames());
    failOn.push_back(*flag);
    at = end + 1;
  }
  return failOn;
}

}  // namespace

void AddReportCommand(CLI::App& app) {
  auto flags = std::make_shared<ReportCommand>();
  auto* command = app.add_subcommand(
      "report",
      "Measure every prompt of a list (each language), recording of a folder or entry of a bank, on its source and "
      "as the device plays it, and flag what calls for a listen; exit 1 when a row has a flag of --fail-on");
  AddPath(*command, "WHAT", flags->what,
          "A prompt list (.csv, recordings found from its folder), a recordings folder (taken as pack takes it) or a "
          "bank (.tb, its entries as they are)",
          "LIST.csv|FOLDER|BANK.tb")
      ->required();
  // required(false) keeps the language optional whatever AddLanguage has set, because Run gives
  // its absence a meaning.
  flags->languageOption = AddLanguage(*command, flags->language,
                                      "A list: only this language (every language of it unless given); a folder: the "
                                      "archive's language",
                                      true)
                              ->required(false);
  AddGain(*command, flags->options.gain,
          std::string("Gain applied to every sample, as build or pack applies it (default ") + kPreparedGainText +
              " for a list or with --rate, " + kDefaultGainText + " for a folder without it)");
  flags->preparation = AddPreparationOptions(
      *command, flags->options.preparation,
      "Samples per second the device plays: a list is prepared at it; a folder is prepared at it when given (as "
      "pack --rate), else taken byte for byte; a bank's entries are played at it",
      std::to_string(kDefaultPreparedRate));
  AddVoiceOptions(*command, flags->options.voices);
  AddCacheOptions(*command, flags->options.cache);
  AddNumber(*command, "--spread", flags->options.spreadLu, report::kSpreadRange,
            "Flag as quiet or loud a row whose loudness lies more than this many LU from the median of its language",
            "LU", NumberText(report::kDefaultSpreadLu));
  // The text is turned into flags while the command line is parsed, so a wrong name is refused
  // before Run starts measuring.
  command
      ->add_option_function<std::string>(
          "--fail-on", [flags](const std::string& text) { flags->failOn = FailOnFlags(text); },
          "Exit 1 when a row has one of these flags (comma-separated, or none); default " + DefaultFailOn() +
              "; the flags: " + FlagNames())
      ->type_name("FLAG,...");
  command->add_flag("--json", flags->json, "Print the report as one JSON object (rows, and each language's budget)");
  command->add_flag("--csv", flags->csv, "Print one CSV line per row, for a spreadsheet");
  AddPath(*command, "-o,--output", flags->html,
          "Also write the report as one self-contained HTML file: waveforms, spectrograms and players of what the "
          "device plays; - writes it to standard output",
          "FILE.html");
  command->callback([flags] { Run(*flags); });
}

}  // namespace tamberlo::cli
