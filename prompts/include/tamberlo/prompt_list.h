#pragma once

// Banks from a prompt list: a CSV file that names every prompt, gives its
// recording number, and for each language a recording and the text a
// spoken placeholder says while the recording is missing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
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
  std::string name;                           // a C identifier that is no keyword
  std::filesystem::path recording;            // relative to the list's folder; empty when missing
  std::string text;                           // what a placeholder says, in the chosen language
  std::map<std::uint8_t, std::string> texts;  // every language's text the list gives, by language code
};

struct PromptList {
  std::string label;                // names the list in messages
  std::filesystem::path folder;     // recordings are found from here
  std::size_t nameColumn = 0;       // counted from 1, for messages about names
  std::size_t recordingColumn = 0;  // and about recordings
  std::vector<Prompt> prompts;      // in list order, for the chosen language
};

// Reads a list (RFC 4180, UTF-8, a header row, lines ending in CR, LF or
// CR LF) for one language. label names the list in messages; recordings
// are looked for in folder. Throws EPromptListError naming every mistake:
// text that is not UTF-8, a malformed line, a missing column (with a hint
// when the list is separated by ';' or tabs), a column named twice (names
// in any capitals), no prompts at all, a duplicate number or name, a number
// outside 0-255, a name that is not an identifier or is a keyword of C or
// C++ or reserved to their compilers, a row with neither recording nor
// text for the language, a recording that does not exist or is no file.
// Rows of empty cells are blank lines.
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
  std::string header;          // the firmware header's text, when one was asked for
  bool headerWritten = false;  // false when the file already held that text
};

// Prepares every prompt's recording (or speaks its placeholder) and packs
// them into an archive. The same list and inputs give the same bytes.
BuildResult BuildBank(const PromptList& list, const BuildOptions& options);

// The include guard of a header file: its name in capitals, each run of
// other characters one "_" (none at the end), "PROMPTS" before it when it
// would not begin with a letter; never a name reserved to the compiler.
std::string HeaderGuard(const std::filesystem::path& headerFile);

// The C header for the firmware: an enum NAME = number for every prompt,
// each with its texts in every language the list gives, so that one
// header serves every language's bank. Throws EPromptListError when a
// name is the guard. Its comments hold any text without ending early or
// drawing a warning.
std::string FirmwareHeader(const PromptList& list, const std::string& guard, const std::string& listName);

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
};

// build: reads the list, refuses an output that is the same file as the
// other output or any input (the list, a recording), builds the bank, and
// writes the archive and the header together: both or neither.
BuildResult BuildFromList(const BuildRequest& request);

// A placeholder's speech: 16-bit mono WAV bytes, the same for the same
// text, language and speech engine version, on every system. Each text is
// spoken in a process of its own, one at a time.
std::vector<std::uint8_t> SpeakPlaceholder(const std::string& text, std::uint8_t language, const std::string& label);

}  // namespace tamberlo::prompts
