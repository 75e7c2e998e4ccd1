#pragma once

// Banks from a prompt list: a CSV file that names every prompt, gives its
// recording number, and for each language a recording and the text a
// spoken placeholder says while the recording is missing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tamberlo/errors.h"
#include "tamberlo/prepare.h"
#include "tamberlo/prepare_batch.h"
#include "tamberlo/settings.h"

namespace tamberlo::prompts {

// A language's columns: its word (see settings.h) for the recording,
// "_text" after it for the placeholder's text.
std::string RecordingColumn(std::uint8_t language);
std::string TextColumn(std::uint8_t language);

// Every mistake of a list, one per line, each with its line and column.
class EPromptListError : public Exception {
 public:
  using Exception::Exception;
};

struct Prompt {
  int line = 0;  // where its row starts in the list
  std::int32_t number = 0;
  std::string name;                 // a C identifier
  std::filesystem::path recording;  // relative to the list's folder; empty when missing
  std::string text;                 // what a placeholder says
};

struct PromptList {
  std::filesystem::path folder;  // recordings are found from here
  std::vector<Prompt> prompts;   // in list order, for the chosen language
};

// Reads a list (RFC 4180, UTF-8, a header row) for one language. label
// names the list in messages; recordings are looked for in folder. Throws
// EPromptListError naming every mistake: a malformed line, a missing
// column, a duplicate number or name, a number outside 0-255, a name that
// is not an identifier, a row with neither recording nor text for the
// language, a recording that does not exist.
PromptList ParsePromptList(std::string_view csv, const std::string& label, const std::filesystem::path& folder,
                           std::uint8_t language);
PromptList ReadPromptList(const std::filesystem::path& file, std::uint8_t language);

struct BuildOptions {
  std::uint8_t language = kDefaultLanguage;
  prepare::Options preparation;
  std::optional<float> gain;  // DefaultGain(true) unless given: the prepared level
  bool placeholders = true;   // false: a missing recording is an error
};

struct BuiltPrompt {
  Prompt prompt;
  bool placeholder = false;  // spoken from its text
  prepare::Outcome outcome;  // the preparation's report (samples let go)
  std::uint32_t sampleBytes = 0;
  std::uint32_t clippedSamples = 0;   // by the gain
  std::vector<std::string> warnings;  // a placeholder that is not the real prompt, samples the gain clips
};

struct BuildResult {
  std::vector<std::uint8_t> archive;
  std::vector<BuiltPrompt> prompts;  // in recording-number order
  prepare::Budget budget;
};

// Prepares every prompt's recording (or speaks its placeholder) and packs
// them into an archive. The same list and inputs give the same bytes.
BuildResult BuildBank(const PromptList& list, const BuildOptions& options);

// The C header for the firmware: an enum NAME = number for every prompt,
// each with its text and its duration in the bank. headerFile gives the
// include guard.
std::string FirmwareHeader(const BuildResult& result, const std::filesystem::path& headerFile,
                           const std::string& listName);

// Writes the file only when its content differs, so that a build system
// does not rebuild for nothing. True when it was written.
bool WriteIfChanged(const std::filesystem::path& file, const std::string& content);

// A placeholder's speech: 16-bit mono WAV bytes, the same for the same
// text, language and speech engine version.
std::vector<std::uint8_t> SpeakPlaceholder(const std::string& text, std::uint8_t language, const std::string& label);

}  // namespace tamberlo::prompts
