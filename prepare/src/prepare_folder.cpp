#include <sndfile.h>
#include <soxr.h>

#include <array>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <vector>

#include "parallel.h"
#include "tamberlo/files.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prepare_batch.h"
#include "tamberlo/scan.h"
#include "tamberlo/wav_format.h"

namespace tamberlo::prepare {
namespace {

constexpr std::size_t kFilesPerFlush = 64;  // written files waiting for one flush of the disk

// Where an input is written: under its own stem, as a WAV.
std::filesystem::path OutputPath(const std::filesystem::path& outputFolder, const std::filesystem::path& input) {
  return outputFolder / input.stem().concat(".wav");
}

// What the refusals below need to know of an input, gathered side by side
// (each is a few calls to the file system).
struct InputFacts {
  std::optional<FileKey> key;
  std::filesystem::path resolved;  // links followed; empty when they cannot be
  std::optional<FileKey> holderKey;
  std::optional<FileKey> outputKey;  // of what its output's name leads to now
  std::filesystem::path comparedStem;
};

std::vector<InputFacts> FactsOf(const std::vector<std::filesystem::path>& files,
                                const std::filesystem::path& outputFolder) {
  std::vector<InputFacts> facts(files.size());
  ForEachInParallel(files.size(), [&](std::size_t i) {
    const std::filesystem::path& file = files[i];
    InputFacts& fact = facts[i];
    fact.key = KeyOf(file);
    std::error_code ec;
    fact.resolved = std::filesystem::canonical(file, ec);
    if (ec) fact.resolved.clear();
    fact.holderKey = KeyOf(fact.resolved.empty() ? file.parent_path() : fact.resolved.parent_path());
    fact.outputKey = KeyOf(OutputPath(outputFolder, file));
    fact.comparedStem = NameAsCompared(outputFolder, file.stem());
  });
  return facts;
}

// Checked before anything is made or written: no input may be overwritten,
// whatever name or link leads to it, and no two inputs may share an output.
void RefuseOverwritingInputs(const std::vector<std::filesystem::path>& files,
                             const std::filesystem::path& outputFolder) {
  const std::vector<InputFacts> facts = FactsOf(files, outputFolder);
  std::map<FileKey, std::filesystem::path> inputKeys;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (facts[i].key) inputKeys.emplace(*facts[i].key, files[i]);
  }
  const std::optional<FileKey> outputKey = KeyOf(outputFolder);
  std::set<std::filesystem::path> stems;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::filesystem::path& file = files[i];
    const InputFacts& fact = facts[i];
    if (outputKey && fact.holderKey == outputKey) {
      const std::string link =
          !fact.resolved.empty() && fact.resolved != std::filesystem::absolute(file).lexically_normal()
              ? " (which " + Quoted(EscapedAbsolutePath(file)) + " leads to)"
              : "";
      throw EPrepareError("The output folder " + Quoted(EscapedAbsolutePath(outputFolder)) + " holds the input " +
                          Quoted(EscapedAbsolutePath(fact.resolved.empty() ? file : fact.resolved)) + link +
                          "; choose a folder of its own so that no input is overwritten");
    }
    const std::filesystem::path output = OutputPath(outputFolder, file);
    if (fact.outputKey && inputKeys.count(*fact.outputKey) > 0) {
      throw EPrepareError("Writing " + Quoted(EscapedAbsolutePath(output)) + " would overwrite the input " +
                          Quoted(EscapedAbsolutePath(inputKeys.at(*fact.outputKey))) +
                          ", which it leads to; nothing was written");
    }
    if (!stems.insert(fact.comparedStem).second) {
      throw EPrepareError("Two inputs would both be written as " + Quoted(EscapedAbsolutePath(output)) +
                          "; the second is " + Quoted(EscapedAbsolutePath(file)));
    }
  }
}

// The sample bytes the files will take, from their headers alone.
// The sample bytes the files will take, from their headers alone, read
// side by side.
std::uint64_t EstimatedSampleBytes(std::span<const std::filesystem::path> files, std::uint32_t rate) {
  std::vector<std::uint64_t> lengths(files.size());
  ForEachInParallel(files.size(), [&](std::size_t i) {
    try {
      lengths[i] = PreparedLength(ReadFormat(files[i]), rate);
    } catch (const std::exception&) {
      // Reported when it is converted.
    }
  });
  return std::accumulate(lengths.begin(), lengths.end(), std::uint64_t{0});
}

// Opens the sound file and resampling libraries (which the program opens
// the first time it calls them) on a thread of its own while the inputs are
// checked, where the estimate and then every worker waited for them: about
// 1.5 ms on Linux, the sound file library bringing eight more. A library
// that cannot be opened is reported when it is first needed.
class LibrariesOpening {
 public:
  LibrariesOpening()
      : thread_([] {
          try {
            std::array<char, 128> version{};
            sf_command(nullptr, SFC_GET_LIB_VERSION, version.data(), static_cast<int>(version.size()));
            soxr_quality_spec(SOXR_HQ, 0);
          } catch (...) {
            // Reported when it is needed.
          }
        }) {}
  ~LibrariesOpening() { Wait(); }
  LibrariesOpening(const LibrariesOpening&) = delete;
  LibrariesOpening& operator=(const LibrariesOpening&) = delete;
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// Commits a batch's files on a thread of its own, so that neither a worker
// nor the hand-off of outcomes waits for the disk: one commit runs while
// the workers go on writing the next files. Between commits the thread
// starts each written file on its way to the disk, so that the last commit,
// which everything waits for, finds little left to write (on an ext4
// disk its wait for 64 files of 16 KB fell from 4.6 ms to 2.9).
class CommitsInBackground {
 public:
  explicit CommitsInBackground(FileBatch& batch) : batch_(batch), thread_([this] { Run(); }) {}
  ~CommitsInBackground() { Stop(); }
  CommitsInBackground(const CommitsInBackground&) = delete;
  CommitsInBackground& operator=(const CommitsInBackground&) = delete;

  // Asks for the files written so far to be committed. Waits only while
  // the request before it has not yet begun, so that the files waiting
  // stay few; throws what an earlier commit threw.
  void Request() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !requested_ || error_; });
    if (error_) std::rethrow_exception(error_);
    requested_ = true;
    changed_.notify_all();
  }
  // Says that more files were written, to be started on their way.
  void Written() {
    {
      const std::lock_guard lock(mutex_);
      written_ = true;
    }
    changed_.notify_all();
  }
  // Commits what is left, once every request is done.
  void Finish() {
    Stop();
    if (error_) std::rethrow_exception(error_);
    batch_.Commit();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [&] { return requested_ || written_ || stopping_; });
      if (!requested_ && written_ && !stopping_) {
        written_ = false;
        lock.unlock();
        batch_.StartFlushing();
        lock.lock();
        continue;
      }
      if (!requested_) return;
      requested_ = false;
      changed_.notify_all();
      lock.unlock();
      try {
        batch_.Commit();
      } catch (...) {
        lock.lock();
        error_ = std::current_exception();
        changed_.notify_all();
        return;
      }
      lock.lock();
    }
  }
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  FileBatch& batch_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool requested_ = false;
  bool written_ = false;
  bool stopping_ = false;
  std::exception_ptr error_;
  std::thread thread_;  // last: it starts once the rest is there
};

}  // namespace

ExpandedInputs ExpandInputs(std::span<const std::filesystem::path> inputs) {
  ExpandedInputs expanded;
  for (const auto& input : inputs) {
    std::error_code ec;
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

FolderReport PrepareToFolder(std::span<const std::filesystem::path> inputs, const std::filesystem::path& outputFolder,
                             const Options& options, const FolderWriting& writing) {
  LibrariesOpening opening;
  ExpandedInputs expanded = ExpandInputs(inputs);
  const std::vector<std::filesystem::path>& files = expanded.files;
  FolderReport report;
  report.warnings = std::move(expanded.warnings);
  report.estimate.rate = options.rate;
  report.budget.rate = options.rate;

  RefuseOverwritingInputs(files, outputFolder);
  opening.Wait();
  std::vector<std::filesystem::path> outputs;
  for (const auto& file : files) outputs.push_back(OutputPath(outputFolder, file));
  if (!writing.replaceExisting) RefuseReplacing(outputFolder, outputs, "the prepare");
  const MadeFolders made = MakeFolder(outputFolder);
  try {
    report.estimate.sampleBytes = EstimatedSampleBytes(files, options.rate);
    if (writing.onEstimate) writing.onEstimate(report.estimate);
    // Written by the worker that makes it, as its samples are made (so that
    // none is held whole); flushed and named a batch at a time.
    FileBatch batch;
    CommitsInBackground commits(batch);
    std::size_t inBatch = 0;
    // The files yet to come when those before them are committed (when
    // more than they wait): as many as may be under way at once, so that
    // the last flush, which everything waits for, is of a few files rather
    // than of up to kFilesPerFlush.
    const std::size_t lastFlushFiles = OutcomesHeldAtMost(files.size());
    const auto prepareOne = [&](Outcome& outcome) {
      FileBatch::Writing wav = batch.Begin(OutputPath(outputFolder, outcome.input));
      const SampleSink sink{[&](std::uint64_t count) {
                              outcome.sampleBytes = count;
                              wav.Write(CanonicalWavHeader(static_cast<std::uint32_t>(count), options.rate));
                            },
                            [&](std::span<const std::uint8_t> samples) { wav.Write(samples); }};
      outcome.prepared = PrepareFile(outcome.input, options, sink);
      batch.Add(std::move(wav));
    };
    PrepareAll(files, prepareOne, [&](Outcome& outcome) {
      if (outcome.error.empty()) report.budget.sampleBytes += outcome.sampleBytes;
      if (!outcome.error.empty()) ++report.failures;
      if (writing.onRecording) writing.onRecording(outcome);
      LetGoOfSamples(outcome.prepared);
      report.recordings.push_back(std::move(outcome));
      const bool nearTheEnd = files.size() - report.recordings.size() == lastFlushFiles;
      if (++inBatch == kFilesPerFlush || (nearTheEnd && inBatch > lastFlushFiles)) {
        commits.Request();
        inBatch = 0;
      } else {
        commits.Written();
      }
    });
    commits.Finish();
  } catch (...) {
    made.RemoveIfEmpty();
    throw;
  }
  // A folder made for nothing does not stay behind.
  if (report.failures == report.recordings.size()) made.RemoveIfEmpty();
  return report;
}

}  // namespace tamberlo::prepare
