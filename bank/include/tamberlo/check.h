#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tamberlo/scan.h"

namespace tamberlo {

struct RecordingCheck {
  std::filesystem::path name;
  std::vector<std::string> notPlain;  // what keeps it from being a plain 8-bit mono WAV
  std::vector<std::string> refusals;  // why the pack would stop at it
};

struct FolderCheck {
  std::vector<RecordingCheck> recordings;  // in list order; names without a number last, in search order
  std::vector<std::string> warnings;       // as the scan gives them
  bool Clean() const;
};

struct NotPlainRecording {
  std::filesystem::path name;
  std::string format;                // what it is (see WavFormatText)
  std::vector<std::string> reasons;  // why it is not plain where the format does not say (see NotPlainReasons)
  std::string refusal;               // why the pack, taking it byte for byte, stops at it; empty when it takes it
};

// The listed recordings in folder that are not plain 8-bit unsigned mono
// PCM WAVs (see PlainWavProblems), in list order, each with what it is,
// why, and whether the pack takes it as it is. Only their starts are read;
// one that cannot be read is left for the pack to report.
std::vector<NotPlainRecording> NotPlainRecordings(const std::filesystem::path& folder,
                                                  std::span<const std::filesystem::path> names);

// Runs the scan's search and order and the pack's own checks over a
// folder without writing anything: every recording's problems, not only
// the first. listingFile is left out of the folder as the scan leaves it.
FolderCheck CheckRecordingFolder(const std::filesystem::path& folder,
                                 const std::filesystem::path& listingFile = kListingFileName);

}  // namespace tamberlo
