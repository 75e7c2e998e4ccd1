#pragma once

// Many recordings at once: in parallel, results in input order, a bounded
// number in memory, and what the bank's budget holds of them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tamberlo/prepare.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo::prepare {

// Rates a device commonly plays, highest first; the report suggests one.
inline constexpr std::uint32_t kCommonRates[] = {48000, 44100, 32000, 22050, 16000, 11025, 8000, 6000, 5000, 4000};

struct Outcome {
  std::filesystem::path input;
  Prepared prepared;              // its samples are let go once they are written
  std::uint64_t sampleBytes = 0;  // how many samples it gave
  std::string error;              // why this input could not be prepared
};

// Files given as they are; a folder as the scan takes it (its entries in
// recording-number order, the same failures).
std::vector<std::filesystem::path> ExpandInputs(std::span<const std::filesystem::path> inputs);

// Prepares every file on the machine's cores and hands each outcome to
// onReady in input order. inWorker, when given, runs on each prepared
// outcome where it was made, in parallel (writing it out, say); what it
// throws becomes the outcome's error. Memory holds a few outcomes at a
// time.
void PrepareAll(std::span<const std::filesystem::path> files, const Options& options,
                const std::function<void(Outcome&)>& onReady, const std::function<void(Outcome&)>& inWorker = {});

struct Budget {
  std::uint64_t sampleBytes = 0;  // what the recordings take
  std::uint32_t rate = 0;
  bool Fits() const { return sampleBytes <= kMaxSampleData; }
  double SecondsUsed() const { return static_cast<double>(sampleBytes) / rate; }
  double SecondsThatFit() const { return static_cast<double>(kMaxSampleData) / rate; }
  std::int64_t BytesLeft() const {
    return static_cast<std::int64_t>(kMaxSampleData) - static_cast<std::int64_t>(sampleBytes);
  }
  // The highest of kCommonRates at which the same recordings would fit; 0 when none.
  std::uint32_t HighestFittingRate() const;
  // That the recordings do not fit, and the rate at which they would.
  std::string Problem() const;
};

struct FolderReport {
  std::vector<Outcome> recordings;  // samples dropped once written
  Budget budget;                    // of what was written
  Budget estimate;                  // from the inputs' lengths, before any was converted
  std::size_t failures = 0;
};

// prepare INPUT... -o OUTDIR: each input becomes outputFolder/<stem>.wav,
// written as the archive is. Refuses, before converting anything, an
// output folder that holds an input, and two inputs of one stem. An input
// that cannot be prepared is reported and nothing is written for it.
// onEstimate hears the estimate before anything is converted or written.
FolderReport PrepareToFolder(std::span<const std::filesystem::path> inputs, const std::filesystem::path& outputFolder,
                             const Options& options, const std::function<void(const Budget&)>& onEstimate = {},
                             const std::function<void(const Outcome&)>& onRecording = {});

// A recording reader for the pack that prepares each listed recording of
// folder (in parallel, ahead of the pack) and gives it as a plain WAV.
// Throws ELimitError, naming the rate that would fit, when the prepared
// recordings pass the bank's budget.
struct PreparedFolder {
  std::vector<Outcome> recordings;  // in list order
  Budget budget;
  RecordingReader reader;
};
PreparedFolder PrepareFolderForPack(const std::filesystem::path& folder, const Options& options);

}  // namespace tamberlo::prepare
