/*
 * Builds an archive from a folder of recordings and writes it along with the firmware files asked
 * for. Run fills a VoiceBank through PackFolder, or through PackPreparedFolder when --rate was
 * given, and both report each packed recording to the same observer. What the observer gathers,
 * the input paths and the clipping, then decides whether WriteOutputs is reached and what it
 * checks the outputs against. The closing summary is printed after the outputs are written, so it
 * does not appear for a pack that failed.
 */
#include "tamberlo/pack.h"

#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

#include "commands.h"
#include "firmware_options.h"
#include "options.h"
#include "output.h"
#include "preparation_options.h"
#include "preparation_report.h"
#include "tamberlo/files.h"
#include "tamberlo/firmware_files.h"
#include "tamberlo/gain_clipping.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prepare_batch.h"

namespace tamberlo::cli {
namespace {

struct PackCommand {
  std::filesystem::path folder;
  std::filesystem::path output;
  PackOptions pack;
  bool prepared = false;  // --rate given: every recording is prepared on its way in
  prepare::Options preparation;
  prompts::FirmwareOutputs firmware;
  bool quiet = false;
  bool strict = false;  // a gain that clips fails the pack
};

// Multiplies by 100.0 first, which keeps the division in floating point: 1 of 3 gives 33.33%,
// where whole numbers would give 0. whole must not be 0; the one caller passes kMaxSampleData.
std::string Percent(std::uint64_t part, std::uint64_t whole) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(2) << (100.0 * static_cast<double>(part) / static_cast<double>(whole)) << "%";
  return out.str();
}

// The archive, written with the depfile and the C array asked for, all or
// none, after refusing an output that is another or a recording read
// (inputs: the folder, then each recording).
void WriteOutputs(const PackCommand& flags, std::span<const std::uint8_t> archive,
                  std::span<const std::filesystem::path> inputs, const std::optional<prepare::Budget>& budget) {
  std::vector<prompts::RoleOfFile> outputs;
  if (!IsStandardOutput(flags.output)) outputs.push_back({flags.output, "archive"});
  if (flags.firmware.depfile) outputs.push_back({*flags.firmware.depfile, "depfile"});
  if (flags.firmware.cArray) outputs.push_back({*flags.firmware.cArray, "C array"});
  std::vector<prompts::RoleOfFile> recordings;
  // Starts at 1 because inputs[0] is the folder and not a recording.
  for (std::size_t i = 1; i < inputs.size(); ++i) recordings.push_back({inputs[i], "a recording it packs"});
  prompts::RefuseSameFiles(outputs, recordings);
  // The size limit is checked before anything is staged or sent to standard output. The budget is
  // there only for a prepared pack.
  if (flags.firmware.maxBytes) prompts::RefuseTooLarge(archive.size(), *flags.firmware.maxBytes, budget);
  FileBatch batch;
  if (!IsStandardOutput(flags.output)) batch.Add(flags.output, archive);
  const prompts::CArrayOrigin origin{IsStandardOutput(flags.output) ? "" : EscapedName(flags.output.filename()),
                                     std::string(kCommandLineName) + " pack " + EscapedName(flags.folder),
                                     std::nullopt};
  prompts::StageFirmwareFiles(batch, flags.firmware, flags.output, archive, inputs, origin);
  // Bytes sent to standard output cannot be taken back, so this waits until the other files are
  // staged. If it throws, Commit is not reached and the staged files are not put in place.
  if (IsStandardOutput(flags.output)) WriteArchive(flags.output, archive);
  batch.Commit();
}

void Run(const PackCommand& flags) {
  RefuseUnusableArchiveName(flags.output);
  if (IsStandardOutput(flags.output) && flags.firmware.depfile) {
    throw CLI::ValidationError("--depfile", "its rule names the archive's file as the target: give -o FILE");
  }
  // The stream depends on the output path, as standard output may be carrying the archive itself.
  std::ostream& report = ReportStream(flags.output);
  VoiceBank bank;
  GainClipping clipping;
  // The folder, whose entries the pack takes, then every recording packed.
  std::vector<std::filesystem::path> inputs = {flags.folder};
  // Called once per packed recording, in the order the pack takes them. --quiet drops just the
  // printed line: the path, the warnings and the clipping are still recorded, because WriteOutputs
  // and the --strict check need them.
  const auto observe = [&](const PackedRecording& packed) {
    inputs.push_back(flags.folder / packed.name);
    PrintWarnings(packed.warnings);
    clipping.Add(packed);
    if (!flags.quiet) {
      report << std::setw(3) << packed.number << "  " << EscapedNameBytes(packed.name) << "  " << packed.sampleBytes
             << " bytes, " << packed.clippedSamples << " clipped\n";
    }
  };
  ScanResult scan;
  std::optional<prepare::PreparedPack> prepared;
  if (flags.prepared) {
    prepared = prepare::PackPreparedFolder(bank, flags.folder, flags.pack, flags.preparation, observe);
    scan = prepared->scan;
  } else {
    scan = PackFolder(bank, flags.folder, flags.pack, observe);
  }
  PrintWarnings(scan.warnings);
  if (!scan.listingFailure.empty()) {
    PrintWarning(std::string("the listing file ") + kListingFileName +
                 " was not written, the archive does not depend on it: " + scan.listingFailure);
  }
  // Decided after the pack, when the bank's gain and the clipping of each recording are known, and
  // before WriteOutputs, so under --strict a clipped sample leaves no archive, depfile or C array.
  if (clipping.Any()) {
    const std::string told = clipping.Message(bank.Gain, GainClipping::Setting::kOption, flags.prepared);
    if (flags.strict) throw ELimitError(told + "; nothing was written (--strict)");
    PrintWarning(told);
  }
  WriteOutputs(flags, bank.ArchiveBytes(), inputs,
               prepared ? std::optional<prepare::Budget>(prepared->budget) : std::nullopt);

  if (flags.quiet) return;
  if (prepared) {
    for (const auto& outcome : prepared->recordings) {
      // The size shown is that of the recording as a WAV file, header included, although here its
      // samples went into the archive.
      report << "prepared  " << OutcomeLine(outcome, kWavHeaderSize + outcome.sampleBytes) << "\n";
    }
    report << "Budget: " << BudgetLine(prepared->budget) << "\n";
  }
  const auto used = static_cast<std::uint64_t>(bank.BankDataSize);
  report << "Packed " << bank.RecordingCount << " recordings: " << GroupedNumber(used) << " of "
         << GroupedNumber(kMaxSampleData) << " sample bytes used (" << Percent(used, kMaxSampleData) << "), archive "
         << GroupedNumber(bank.ArchiveBytes().size()) << " bytes, " << clipping.Samples() << " samples clipped\n";
}

}  // namespace

void AddPackCommand(CLI::App& app) {
  auto flags = std::make_shared<PackCommand>();
  auto* command =
      app.add_subcommand("pack", std::string("Build an archive from a folder (writes ") + kListingFileName + " too)");
  AddPath(*command, "FOLDER", flags->folder, "Recordings folder", "FOLDER")->required();
  AddPath(*command, "-o,--output", flags->output, "Archive to write; - writes it to standard output", ArchiveName())
      ->required();
  AddLanguage(*command, flags->pack.language, "The archive's language", false);
  AddGain(*command, flags->pack.gain,
          std::string("Gain applied to every sample, with '.' as decimal separator (default ") + kDefaultGainText +
              "; " + kPreparedGainText + " with --rate)");
  command->add_flag("-q,--quiet", flags->quiet, "Print nothing but warnings and errors");
  command->add_flag("--strict", flags->strict,
                    "Fail (exit 1, nothing written) when the gain clips any sample, instead of warning");
  const PreparationFlags preparation = AddPreparationOptions(
      *command, flags->preparation,
      "Prepare every recording on its way in: any format the sound file library reads becomes 8-bit mono at HZ. "
      "Without it the pack takes the files byte for byte, as the window does",
      "");
  // Runs when --rate is parsed, so Run can tell a given rate from the default one in preparation.
  // The help text gets an empty default above, since without --rate nothing is prepared.
  preparation.rate->each([flags](const std::string&) { flags->prepared = true; });
  // Makes the parser refuse a preparation option given without --rate, which would otherwise have
  // no effect.
  for (CLI::Option* option : preparation.others) option->needs(preparation.rate);
  AddFirmwareOptions(*command, flags->firmware);
  command->callback([flags] { Run(*flags); });
}

}  // namespace tamberlo::cli
