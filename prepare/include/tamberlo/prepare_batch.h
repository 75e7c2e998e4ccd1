#pragma once

// Many recordings at once: in parallel, results in input order, a bounded
// number in memory, and what the bank's budget holds of them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tamberlo/pack.h"
#include "tamberlo/prepare.h"
#include "tamberlo/scan.h"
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

struct ExpandedInputs {
  std::vector<std::filesystem::path> files;
  std::vector<std::string> warnings;  // about the folders, as the scan gives them
};

// Files given as they are; a folder as the scan takes it (see
// ListRecordings: its entries in recording-number order, without the
// listing file, the same failures).
ExpandedInputs ExpandInputs(std::span<const std::filesystem::path> inputs);

// How many outcomes PrepareAll holds at most while their recipient is
// busy: converted or being converted, not yet handed on.
std::size_t OutcomesHeldAtMost(std::size_t files);

// Prepares every file on the machine's cores and hands each outcome to
// onReady in input order. inWorker, when given, runs on each prepared
// outcome where it was made, in parallel (writing it out, say); what it
// throws becomes the outcome's error. Memory holds a few outcomes at a
// time.
void PrepareAll(std::span<const std::filesystem::path> files, const Options& options,
                const std::function<void(Outcome&)>& onReady, const std::function<void(Outcome&)>& inWorker = {});

// The same with each file prepared by prepareOne (into a file as its
// samples are made, say) instead of by PrepareFile: given the outcome of
// outcome.input, it sets its prepared and sampleBytes, on a worker, in
// parallel; what it throws becomes the outcome's error.
using PrepareOne = std::function<void(Outcome& outcome)>;
void PrepareAll(std::span<const std::filesystem::path> files, const PrepareOne& prepareOne,
                const std::function<void(Outcome&)>& onReady, const std::function<void(Outcome&)>& inWorker = {});

struct Budget {
  std::uint64_t sampleBytes = 0;  // what the recordings take
  std::uint32_t rate = 0;
  std::uint64_t limit = kMaxSampleData;  // what the bank may hold: less on a device's smaller partition
  bool Fits() const { return sampleBytes <= limit; }
  double SecondsUsed() const { return static_cast<double>(sampleBytes) / rate; }
  double SecondsThatFit() const { return static_cast<double>(limit) / rate; }
  std::int64_t BytesLeft() const { return static_cast<std::int64_t>(limit) - static_cast<std::int64_t>(sampleBytes); }
  // The highest of kCommonRates at which the same recordings would fit,
  // else the highest in steps of 100 Hz down to the lowest rate allowed;
  // 0 when none.
  std::uint32_t HighestFittingRate() const;
  // That the recordings do not fit, and the rate at which they would.
  std::string Problem() const;
};

struct FolderReport {
  std::vector<Outcome> recordings;  // samples dropped once written
  Budget budget;                    // of what was written
  Budget estimate;                  // from the inputs' lengths, before any was converted
  std::size_t failures = 0;
  std::vector<std::string> warnings;  // about the input folders
};

// How PrepareToFolder treats what the output folder holds, and whom it
// tells what.
struct FolderWriting {
  // Replace files already in the output folder under an output's name
  // (never an input: those are refused whatever this says).
  bool replaceExisting = false;
  // Hears the estimate before anything is converted or written.
  std::function<void(const Budget&)> onEstimate;
  // Hears each recording's outcome in input order, once it is written.
  std::function<void(const Outcome&)> onRecording;
};

// prepare INPUT... -o OUTDIR: each input becomes outputFolder/<stem>.wav,
// written as the archive is. Refuses, before converting anything, an
// output folder that holds an input, two inputs of one stem, and (unless
// writing.replaceExisting) outputs whose names are already taken there
// (EWouldReplaceError). An input that cannot be prepared is reported and
// nothing is written for it.
FolderReport PrepareToFolder(std::span<const std::filesystem::path> inputs, const std::filesystem::path& outputFolder,
                             const Options& options, const FolderWriting& writing = {});

struct PreparedPack {
  ScanResult scan;                  // the listing file's fate and the folder's warnings
  std::vector<Outcome> recordings;  // in list order, samples dropped once packed
  Budget budget;
};

// pack FOLDER --rate: the folder pack of PackFolder, with every listed
// recording prepared on its way into the archive; the gain is
// DefaultGain(true) unless given. Refuses (ELimitError) recordings that
// together pass the bank's budget, naming the rate at which they would fit.
PreparedPack PackPreparedFolder(VoiceBank& bank, const std::filesystem::path& folder, const PackOptions& pack,
                                const Options& options, const PackObserver& observer = {},
                                const std::filesystem::path& listingFile = kListingFileName);

// The same for names already listed from folder (the window's list), into
// a bank whose image, language and gain are set: every recording prepared
// on its way in, placed from the start of the data area. scan is left
// empty.
PreparedPack PackPreparedRecordings(VoiceBank& bank, const std::filesystem::path& folder,
                                    std::span<const std::filesystem::path> names, const Options& options,
                                    const PackObserver& observer = {});

// One recording as PackPreparedRecordings packs it at gain, and the rate
// it is prepared for, to be heard before it is packed.
PlayedRecording RecordingAsPrepared(const std::filesystem::path& file, const Options& options, float gain);

}  // namespace tamberlo::prepare
