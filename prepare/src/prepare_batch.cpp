/*
 * Converts many recordings on worker threads and hands the results on in input order, to files in
 * a folder or into a voice bank. Workers take file indexes from a shared OrderedHandOff and put
 * outcomes back, while the calling thread waits for the next one in order and runs the callback on
 * it. A failed conversion travels as text in its outcome: the folder writer counts it, the pack
 * stops at it. Budget adds up the sample bytes and looks for a lower rate when they pass what a
 * bank holds.
 */
#include "tamberlo/prepare_batch.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "tamberlo/files.h"
#include "tamberlo/gain.h"
#include "tamberlo/message_text.h"
#include "tamberlo/recording_number.h"
#include "tamberlo/scan.h"
#include "tamberlo/wav_format.h"

namespace tamberlo::prepare {
namespace {

constexpr std::size_t kOutcomesAheadPerWorker = 2;  // converted but not yet handed on
constexpr std::size_t kFilesPerFlush = 64;          // written files waiting for one flush of the disk
constexpr std::uint32_t kFittingRateStep = 100;     // below the common rates, a rate that fits is offered in these

}  // namespace

std::string Budget::Problem() const {
  const Budget& budget = *this;
  std::string text = "The recordings take " + std::to_string(budget.sampleBytes) + " sample bytes at " +
                     std::to_string(budget.rate) + " Hz, more than the " + std::to_string(kMaxSampleData) +
                     " bytes a bank holds";
  if (const std::uint32_t rate = budget.HighestFittingRate()) {
    text += "; at " + std::to_string(rate) + " Hz they would fit";
  } else {
    text += "; at no rate down to " + std::to_string(static_cast<std::uint32_t>(kPreparedRateRange.min)) +
            " Hz would they fit";
  }
  return text;
}

std::uint32_t Budget::HighestFittingRate() const {
  // Lengths scale with the rate; each recording's rounds up by a sample.
  const auto fits = [&](double candidate) {
    // 3000000 bytes at 48000 Hz count as 1000000 at 16000 Hz.
    return static_cast<double>(sampleBytes) * candidate / rate <= static_cast<double>(kMaxSampleData);
  };
  // The first rate that fits is returned, so the list has to run from high to low for it to be the
  // highest.
  for (std::uint32_t candidate : kCommonRates) {
    if (candidate <= rate && fits(candidate)) return candidate;
  }
  // Below the common rates, in steps of kFittingRateStep down to the lowest.
  const auto lowest = static_cast<std::uint32_t>(kPreparedRateRange.min);
  // The start is rounded down to a whole step, so 7950 becomes 7900. The unsigned candidate ends
  // the loop by dropping below lowest, which must therefore be above 0.
  for (std::uint32_t candidate =
           std::min(rate, kCommonRates[std::size(kCommonRates) - 1]) / kFittingRateStep * kFittingRateStep;
       candidate >= lowest; candidate -= kFittingRateStep) {
    if (candidate <= rate && fits(candidate)) return candidate;
  }
  return 0;
}

ExpandedInputs ExpandInputs(std::span<const std::filesystem::path> inputs) {
  ExpandedInputs expanded;
  for (const auto& input : inputs) {
    std::error_code ec;
    // With an error code, a missing path does not throw here; it stays in the list as a file and
    // its failure is met later.
    if (!std::filesystem::is_directory(input, ec)) {
      expanded.files.push_back(input);
      continue;
    }
    const RecordingList list = ListRecordings(input);
    for (const auto& name : list.names) expanded.files.push_back(input / name);
    expanded.warnings.insert(expanded.warnings.end(), list.warnings.begin(), list.warnings.end());
  }
  return expanded;
}

std::size_t Workers(std::size_t files) {
  // hardware_concurrency may return 0 when the count is unknown, and files may be 0; either way
  // one worker remains. With 8 processors and 3 files there are 3.
  return std::max<std::size_t>(1, std::min<std::size_t>(std::thread::hardware_concurrency(), files));
}

std::size_t OutcomesHeldAtMost(std::size_t files) { return Workers(files) * kOutcomesAheadPerWorker; }

namespace {

// Hands outcomes made by many workers on in the order of their files, and
// lets a worker take a file only while few enough outcomes wait.
class OrderedHandOff {
 public:
  OrderedHandOff(std::size_t files, std::size_t ahead) : files_(files), ahead_(ahead) {}

  // The next file for a worker; nullopt when there is none or all stop.
  std::optional<std::size_t> TakeFile() {
    std::unique_lock lock(mutex_);
    // At most ahead_ files are taken but not yet handed on, which bounds the outcomes in memory.
    // With ahead_ at 8 and nothing handed on, files 0 to 7 may be taken and file 8 waits for the
    // first MarkHanded.
    changed_.wait(lock, [&] { return stopping_ || next_ >= files_ || next_ < handed_ + ahead_; });
    if (stopping_ || next_ >= files_) return std::nullopt;
    return next_++;
  }
  void Put(std::size_t index, Outcome outcome) {
    {
      std::lock_guard lock(mutex_);
      ready_.emplace(index, std::move(outcome));
    }
    // Workers and the handing thread wait on one condition variable for different things, so
    // waking a single thread could wake the wrong one.
    changed_.notify_all();
  }
  // The outcome of the next file in order, once it is made.
  Outcome WaitForNext() {
    std::unique_lock lock(mutex_);
    // Later files may be ready first and stay in the map until this one arrives. Each index taken
    // must therefore reach Put, or this wait would not end.
    changed_.wait(lock, [&] { return ready_.count(handed_) > 0; });
    Outcome outcome = std::move(ready_.at(handed_));
    ready_.erase(handed_);
    return outcome;
  }
  void MarkHanded() {
    Change([&] { ++handed_; });
  }
  bool AllHanded() {
    std::lock_guard lock(mutex_);
    return handed_ >= files_;
  }
  void Stop() {
    Change([&] { stopping_ = true; });
  }

 private:
  // The update is made under the mutex so that no waiter can miss it between its test and its
  // sleep.
  template <typename Update>
  void Change(Update update) {
    {
      std::lock_guard lock(mutex_);
      update();
    }
    changed_.notify_all();
  }

  const std::size_t files_;
  const std::size_t ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::size_t, Outcome> ready_;
  std::size_t next_ = 0;    // the next file a worker takes
  std::size_t handed_ = 0;  // outcomes handed on so far
  bool stopping_ = false;
};

// A file prepared in a worker, its failure kept as the outcome's error.
Outcome PrepareOne(const std::filesystem::path& file, const Options& options,
                   const std::function<void(Outcome&)>& inWorker) {
  Outcome outcome{file, {}, 0, {}};
  try {
    outcome.prepared = PrepareFile(file, options);
    outcome.sampleBytes = outcome.prepared.samples.size();
    // Inside the try, so that a failure in the caller's step, such as saving the file, becomes
    // this file's error too.
    if (inWorker) inWorker(outcome);
  } catch (const Exception& e) {
    outcome.error = e.MessageWithDetail();
  } catch (const std::exception& e) {
    // An exception of neither kind would leave the thread's function and end the process.
    outcome.error = EscapedAbsolutePath(file) + ": " + e.what();
  }
  return outcome;
}

}  // namespace

void PrepareAll(std::span<const std::filesystem::path> files, const Options& options,
                const std::function<void(Outcome&)>& onReady, const std::function<void(Outcome&)>& inWorker) {
  OrderedHandOff handOff(files.size(), OutcomesHeldAtMost(files.size()));
  const auto work = [&] {
    while (const std::optional<std::size_t> index = handOff.TakeFile()) {
      handOff.Put(*index, PrepareOne(files[*index], options, inWorker));
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < Workers(files.size()); ++i) threads.emplace_back(work);
  try {
    while (!handOff.AllHanded()) {
      Outcome outcome = handOff.WaitForNext();
      // Runs on the calling thread, one outcome at a time, whereas inWorker may run on several
      // threads at once. MarkHanded follows it, so the outcome in use still counts against the
      // limit.
      onReady(outcome);
      handOff.MarkHanded();
    }
  } catch (...) {
    // Destroying a joinable thread ends the process, so the workers are joined before the
    // exception goes on. Without Stop, a worker waiting for room could wait for ever.
    handOff.Stop();
    for (auto& thread : threads) thread.join();
    throw;
  }
  for (auto& thread : threads) thread.join();
}

namespace {

// Where an input is written: under its own stem, as a WAV.
std::filesystem::path OutputPath(const std::filesystem::path& outputFolder, const std::filesystem::path& input) {
  // The ending is appended to the stem rather than replacing an extension, so that a dot in the
  // name survives: take.2.flac becomes take.2.wav.
  return outputFolder / input.stem().concat(".wav");
}

// Checked before anything is made or written: no input may be overwritten,
// whatever name or link leads to it, and no two inputs may share an output.
void RefuseOverwritingInputs(const std::vector<std::filesystem::path>& files,
                             const std::filesystem::path& outputFolder) {
  std::map<FileKey, std::filesystem::path> inputKeys;
  for (const auto& file : files) {
    if (const auto key = KeyOf(file)) inputKeys.emplace(*key, file);
  }
  const std::optional<FileKey> outputKey = KeyOf(outputFolder);
  std::set<std::filesystem::path> stems;
  for (const auto& file : files) {
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::canonical(file, ec);
    // The folder that really holds the input once links are followed; where that fails, the parent
    // of the path as given.
    const std::filesystem::path holder = ec ? file.parent_path() : resolved.parent_path();
    if (outputKey && KeyOf(holder) == outputKey) {
      const std::string link = !ec && resolved != std::filesystem::absolute(file).lexically_normal()
                                   ? " (which " + Quoted(EscapedAbsolutePath(file)) + " leads to)"
                                   : "";
      throw EPrepareError("The output folder " + Quoted(EscapedAbsolutePath(outputFolder)) + " holds the input " +
                          Quoted(EscapedAbsolutePath(ec ? file : resolved)) + link +
                          "; choose a folder of its own so that no input is overwritten");
    }
    const std::filesystem::path output = OutputPath(outputFolder, file);
    // The output name may already exist as a link to an input held elsewhere, which the folder
    // test above does not catch.
    if (const auto key = KeyOf(output); key && inputKeys.count(*key) > 0) {
      throw EPrepareError("Writing " + Quoted(EscapedAbsolutePath(output)) + " would overwrite the input " +
                          Quoted(EscapedAbsolutePath(inputKeys.at(*key))) + ", which it leads to; nothing was written");
    }
    // a/one.wav and b/one.flac share the stem "one", so the second insert fails.
    if (!stems.insert(NameAsCompared(outputFolder, file.stem())).second) {
      throw EPrepareError("Two inputs would both be written as " + Quoted(EscapedAbsolutePath(output)) +
                          "; the second is " + Quoted(EscapedAbsolutePath(file)));
    }
  }
}

// The sample bytes the files will take, from their headers alone.
std::uint64_t EstimatedSampleBytes(std::span<const std::filesystem::path> files, std::uint32_t rate) {
  std::uint64_t bytes = 0;
  for (const auto& file : files) {
    try {
      bytes += PreparedLength(ReadFormat(file), rate);
    } catch (const Exception&) {
      // Reported when it is converted.
    }
  }
  return bytes;
}

}  // namespace

FolderReport PrepareToFolder(std::span<const std::filesystem::path> inputs, const std::filesystem::path& outputFolder,
                             const Options& options, const FolderWriting& writing) {
  ExpandedInputs expanded = ExpandInputs(inputs);
  const std::vector<std::filesystem::path>& files = expanded.files;
  FolderReport report;
  report.warnings = std::move(expanded.warnings);
  report.estimate.rate = options.rate;
  report.budget.rate = options.rate;

  // Both refusals come before MakeFolder, so that a refused run leaves no new folder behind.
  RefuseOverwritingInputs(files, outputFolder);
  std::vector<std::filesystem::path> outputs;
  for (const auto& file : files) outputs.push_back(OutputPath(outputFolder, file));
  if (!writing.replaceExisting) RefuseReplacing(outputFolder, outputs, "the prepare");
  const MadeFolders made = MakeFolder(outputFolder);
  try {
    report.estimate.sampleBytes = EstimatedSampleBytes(files, options.rate);
    if (writing.onEstimate) writing.onEstimate(report.estimate);
    // Written by the worker that made it; flushed and named a batch at a time.
    FileBatch batch;
    std::size_t inBatch = 0;
    const auto save = [&](Outcome& outcome) {
      // Runs in the workers, so Add may be called on several threads at once and beside a Commit
      // on the calling thread.
      batch.Add(OutputPath(outputFolder, outcome.input), PlainWavFile(outcome.prepared.samples, options.rate));
    };
    PrepareAll(
        files, options,
        [&](Outcome& outcome) {
          // sampleBytes is set before the save, so a file that failed to save still carries a size
          // and has to be left out here.
          if (outcome.error.empty()) report.budget.sampleBytes += outcome.sampleBytes;
          if (!outcome.error.empty()) ++report.failures;
          if (writing.onRecording) writing.onRecording(outcome);
          // Emptied only after onRecording may have read them; the report keeps the outcome
          // without its audio.
          outcome.prepared.samples = {};
          report.recordings.push_back(std::move(outcome));
          // Failed outcomes count too. With 130 files it commits after 64 and 128, and the Commit
          // after PrepareAll takes the rest.
          if (++inBatch == kFilesPerFlush) {
            batch.Commit();
            inBatch = 0;
          }
        },
        save);
    batch.Commit();
  } catch (...) {
    made.RemoveIfEmpty();
    throw;
  }
  // A folder made for nothing does not stay behind.
  if (report.failures == report.recordings.size()) made.RemoveIfEmpty();
  return report;
}

PreparedPack PackPreparedFolder(VoiceBank& bank, const std::filesystem::path& folder, const PackOptions& pack,
                                const Options& options, const PackObserver& observer,
                                const std::filesystem::path& listingFile) {
  // Comes before BeginFolderPack is given the bank, so that bad options stop the pack first.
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
  PrepareAll(files, options, [&](Outcome& outcome) {
    // Outcomes arrive in the order of files and on this thread, so a plain counter finds each
    // one's name and number.
    const std::size_t i = index++;
    // The first failure in file order ends the pack; PrepareAll stops and joins its workers before
    // passing the exception on.
    if (!outcome.error.empty()) throw EPrepareError(outcome.error);
    // The total only grows, so from the recording that passes the budget onwards none is added to
    // the bank, while the sum goes on.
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
    outcome.prepared.samples = {};
    result.recordings.push_back(std::move(outcome));
  });
  // Held back until all recordings are counted, because the rate offered depends on the full
  // total.
  if (!result.budget.Fits()) throw ELimitError(result.budget.Problem());
  return result;
}

PlayedRecording RecordingAsPrepared(const std::filesystem::path& file, const Options& options, float gain) {
  PlayedRecording played{PrepareFile(file, options).samples, options.rate};
  // Changes the samples in place, after the preparation's own stages are done.
  ApplyGain(played.samples.data(), static_cast<std::uint32_t>(played.samples.size()), gain);
  return played;
}

}  // namespace tamberlo::prepare
