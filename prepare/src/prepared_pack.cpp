/*
 * Prepares recordings and adds them to a voice bank under the numbers taken from their file names.
 * The folder entry point gathers the names and passes them to the packing loop, which converts the
 * files and keeps one running byte total that decides whether each is still added. A single
 * recording can also be prepared and given its gain for playing, without a bank.
 */
#include "tamberlo/gain.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prepare_batch.h"
#include "tamberlo/recording_number.h"
#include "tamberlo/scan.h"

namespace tamberlo::prepare {

PreparedPack PackPreparedFolder(VoiceBank& bank, const std::filesystem::path& folder, const PackOptions& pack,
                                const Options& options, const PackObserver& observer,
                                const std::filesystem::path& listingFile) {
  CheckOptions(options);
  RecordingNames names;
  ScanResult scan = BeginFolderPack(bank, folder, pack, true, names, listingFile);
  PreparedPack result = PackPreparedRecordings(bank, folder, names, options, observer);
  result.scan = std::move(scan);
  return result;
}

PreparedPack PackPreparedRecordings(VoiceBank& bank, const std::filesystem::path& folder,
                                    std::span<const std::filesystem::path> names, const Options& options,
                                    const PackObserver& observer) {
  CheckOptions(options);
  PreparedPack result;
  bank.EmptyDataArea();
  std::vector<std::filesystem::path> files;
  std::vector<std::int32_t> numbers;
  for (const auto& name : names) {
    files.push_back(folder / name);
    numbers.push_back(RecordingNumber(name));
    // Before anything is converted.
    CheckIndexNumber(numbers.back(), EscapedAbsolutePath(files.back()));
  }
  result.budget.rate = options.rate;
  std::size_t index = 0;
  // Outcomes are matched to names and numbers by counting calls, so this relies on one call per
  // file, in the order of files.
  PrepareAll(files, options, [&](Outcome& outcome) {
    const std::size_t i = index++;
    // One failed recording ends the whole pack, whereas PrepareToFolder counts it and goes on.
    if (!outcome.error.empty()) throw EPrepareError(outcome.error);
    // Added before the test, so the recording that crosses the limit is itself left out: with room
    // for 100 bytes, sizes 60, 50 and 10 total 60, 110 and 120, and only the first is added.
    result.budget.sampleBytes += outcome.sampleBytes;
    // Past the budget the rest is only measured, to name a rate that fits.
    if (result.budget.Fits()) {
      const std::uint32_t clipped =
          bank.AddRecording(numbers[i], outcome.prepared.samples, EscapedAbsolutePath(files[i]));
      if (observer) {
        PackedRecording packed{
            static_cast<std::int32_t>(i), names[i], numbers[i], static_cast<std::int32_t>(outcome.sampleBytes), clipped,
            outcome.prepared.warnings,    false};
        if (clipped > 0) {
          packed.warnings.push_back(GainClipsWarning(EscapedName(names[i]), clipped));
        }
        observer(packed);
      }
    }
    LetGoOfSamples(outcome.prepared);
    result.recordings.push_back(std::move(outcome));
  });
  // Thrown only after every file is counted, so the total is complete; the bank already holds the
  // recordings added before the limit was passed.
  if (!result.budget.Fits()) throw ELimitError(result.budget.Problem());
  return result;
}

PlayedRecording RecordingAsPrepared(const std::filesystem::path& file, const Options& options, float gain) {
  PlayedRecording played{PrepareFile(file, options).samples, options.rate};
  ApplyGain(played.samples.data(), static_cast<std::uint32_t>(played.samples.size()), gain);
  return played;
}

}  // namespace tamberlo::prepare
