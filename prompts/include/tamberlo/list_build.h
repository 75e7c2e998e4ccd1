#pragma once

// Banks from a prompt list: every prompt's recording prepared, or its
// placeholder spoken, packed into an archive; written with the firmware
// header, both or neither.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tamberlo/firmware_files.h"
#include "tamberlo/prepare.h"
#include "tamberlo/prepare_batch.h"
#include "tamberlo/prompt_cache.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/settings.h"
#include "tamberlo/speech.h"

namespace tamberlo::prompts {

struct BuildOptions {
  std::uint8_t language = kDefaultLanguage;
  prepare::Options preparation;
  std::optional<float> gain;             // DefaultGain(true) unless given: the prepared level
  bool placeholders = true;              // false: a missing recording is an error
  std::map<std::uint8_t, Voice> voices;  // by language code; a language not named speaks in its own voice
  CacheOptions cache;                    // none unless asked for
};

struct BuiltPrompt {
  Prompt prompt;
  bool placeholder = false;  // spoken from its text
  Voice voice;               // that spoke it, when a placeholder
  bool cached = false;       // its samples taken from the cache
  prepare::Outcome outcome;  // the preparation's report (samples let go)
  std::uint32_t sampleBytes = 0;
  std::uint32_t clippedSamples = 0;   // by the gain
  std::vector<std::string> warnings;  // a placeholder that is not the real prompt, samples the gain clips
};

struct BuildResult {
  std::vector<std::uint8_t> archive;
  std::vector<BuiltPrompt> prompts;  // in recording-number order
  prepare::Budget budget;
  std::string cacheWarning;    // why the cache was done without, in part or whole; empty when it was not
  std::string header;          // the firmware header's text, when one was asked for
  bool headerWritten = false;  // false when the file already held that text
};

// Prepares every prompt's recording (or speaks its placeholder) and packs
// them into an archive. The same list and inputs give the same bytes.
BuildResult BuildBank(const PromptList& list, const BuildOptions& options);

struct BuildRequest {
  std::filesystem::path list;
  BuildOptions options;
  std::optional<std::filesystem::path> archive;  // the file to write; nullopt: deliverArchive takes the bytes
  std::optional<std::filesystem::path> header;   // the header file to write when its text changes
  bool headerText = false;                       // the header's text wanted without a file
  // Given the whole archive when it is not written to a file, before the
  // header takes its name: a header is never written for an archive that
  // did not arrive whole (it throws when it could not deliver).
  std::function<void(std::span<const std::uint8_t>)> deliverArchive;
  // Given the bank once it is built, before anything is written or
  // delivered: what it throws stops the build with nothing written.
  std::function<void(const BuildResult&)> beforeWriting;
  FirmwareOutputs firmware;  // the depfile and C array beside them, the partition's size
};

// build: reads the list, refuses an output that is the same file as
// another output or any input (the list, a recording), builds the bank,
// refuses it when it passes firmware.maxBytes, and writes the archive, the
// header, the depfile and the C array together: all or none. The depfile
// needs the archive's file, the target it names.
BuildResult BuildFromList(const BuildRequest& request);

}  // namespace tamberlo::prompts
