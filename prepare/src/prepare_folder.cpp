#include <map>
#include <numeric>
#include <set>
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
    if (const auto key = KeyOf(output); key && inputKeys.count(*key) > 0) {
      throw EPrepareError("Writing " + Quoted(EscapedAbsolutePath(output)) + " would overwrite the input " +
                          Quoted(EscapedAbsolutePath(inputKeys.at(*key))) + ", which it leads to; nothing was written");
    }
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
  ExpandedInputs expanded = ExpandInputs(inputs);
  const std::vector<std::filesystem::path>& files = expanded.files;
  FolderReport report;
  report.warnings = std::move(expanded.warnings);
  report.estimate.rate = options.rate;
  report.budget.rate = options.rate;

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
      batch.Add(OutputPath(outputFolder, outcome.input), PlainWavFile(outcome.prepared.samples, options.rate));
    };
    PrepareAll(
        files, options,
        [&](Outcome& outcome) {
          if (outcome.error.empty()) report.budget.sampleBytes += outcome.sampleBytes;
          if (!outcome.error.empty()) ++report.failures;
          if (writing.onRecording) writing.onRecording(outcome);
          outcome.prepared.samples = {};
          report.recordings.push_back(std::move(outcome));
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

}  // namespace tamberlo::prepare
