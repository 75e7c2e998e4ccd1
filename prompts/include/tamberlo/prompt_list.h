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
// "_text" after it for the text (the header's and a placeholder's),
// "_speech" for what a placeholder says instead when it is given (the
// engine may need "vee tee ex" to say "VTX").
std::string RecordingColumn(std::uint8_t language);
std::string TextColumn(std::uint8_t language);
std::string SpeechColumn(std::uint8_t language);

// How a language's placeholders are spoken: one of the speech engine's
// voices for it, at a speed and pitch. The defaults speak as every build
// before the choice did, so banks built without one stay the same.
struct Voice {
  std::string name;                 // as ListVoices names it; empty: the language's own (settings.h)
  int speed = kDefaultSpeechSpeed;  // words per minute, within kSpeechSpeedRange
  int pitch = kDefaultSpeechPitch;  // within kSpeechPitchRange
  bool operator==(const Voice&) const = default;
};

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
  std::string text;                           // as written, in the chosen language
  std::string speech;                         // what a placeholder says: the speech column's, else text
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
// The cells of one language in one row, trimmed, empty where the list
// has no such column.
struct LanguageCells {
  std::string recording;
  std::string text;
  std::string speech;
};

struct ListRow {
  int line = 0;
  std::int32_t number = 0;
  std::string name;
  std::map<std::uint8_t, LanguageCells> cells;  // every language the list has a column of
};

// A list as it stands, before any language's rows are checked.
struct ListTable {
  std::string label;
  std::filesystem::path folder;
  std::size_t columnCount = 0;
  std::size_t nameColumn = 0;                            // counted from 1
  std::map<std::uint8_t, std::size_t> recordingColumns;  // counted from 1, for the languages that have one
  std::vector<std::uint8_t> languages;                   // with any column, in the order of their first one
  std::vector<ListRow> rows;
};

// Reads a list as ParsePromptList does, refusing every mistake that is no
// single language's; a language's missing recordings and texts are left
// for the caller to judge.
ListTable ParseListTable(std::string_view csv, const std::string& label, const std::filesystem::path& folder);
ListTable ReadListTable(const std::filesystem::path& file);

// A recording's cell as a path; why it cannot be read from folder, or
// empty when it can.
std::filesystem::path RecordingPath(const std::string& cell);
std::string RecordingProblem(const std::filesystem::path& folder, const std::filesystem::path& recording);

PromptList ParsePromptList(std::string_view csv, const std::string& label, const std::filesystem::path& folder,
                           std::uint8_t language);
PromptList ReadPromptList(const std::filesystem::path& file, std::uint8_t language);

struct BuildOptions {
  std::uint8_t language = kDefaultLanguage;
  prepare::Options preparation;
  std::optional<float> gain;             // DefaultGain(true) unless given: the prepared level
  bool placeholders = true;              // false: a missing recording is an error
  std::map<std::uint8_t, Voice> voices;  // by language code; a language not named speaks in its own voice
};

// The voice of language in voices, or the default one.
Voice VoiceOf(const std::map<std::uint8_t, Voice>& voices, std::uint8_t language);

struct BuiltPrompt {
  Prompt prompt;
  bool placeholder = false;  // spoken from its text
  Voice voice;               // that spoke it, when a placeholder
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

// Where each prompt of a list stands in a language:
enum class CellState {
  kRecorded,      // the recording is there and prepares
  kPlaceholder,   // no recording; its text would be spoken
  kMissing,       // no recording (or none where the list says) and no text
  kUntranslated,  // no recording, and no text where another language has one, or an earlier language's text
  kDamaged,       // the recording, or the placeholder's speech, is there but refused
};
// "recorded", "placeholder", ... as reports write it.
const char* CellStateWord(CellState state);

struct StatusCell {
  CellState state = CellState::kMissing;
  std::string detail;               // why, unless recorded; what a placeholder says as written
  std::filesystem::path recording;  // as the list names it
  std::uint64_t sampleBytes = 0;    // recorded and placeholders: what they take in the bank
};

struct StatusRow {
  int line = 0;
  std::int32_t number = 0;
  std::string name;
  std::map<std::uint8_t, StatusCell> cells;  // every language asked for
};

struct LanguageBudget {
  std::uint8_t language = 0;
  prepare::Budget budget;    // of what is recorded and spoken
  Voice voice;               // that speaks its placeholders
};

struct ListStatus {
  std::vector<std::uint8_t> languages;          // asked for, in the order of the list's columns
  std::vector<StatusRow> rows;                  // in list order
  std::vector<std::filesystem::path> unlisted;  // recordings in the list's folders that no row names, from its folder
  std::vector<LanguageBudget> budgets;          // in the order of languages
  // Nothing to do: every cell recorded and every budget fits.
  bool Done() const;
};

struct StatusOptions {
  std::optional<std::uint8_t> language;  // every language of the list unless given
  prepare::Options preparation;
  std::map<std::uint8_t, Voice> voices;  // as BuildOptions has them
};

// status: reads the list, prepares every recording and speaks every
// placeholder in memory, as a build would, and writes nothing. Throws for
// a list that cannot be read or holds a mistake that is no language's own.
ListStatus StatusOfList(const std::filesystem::path& list, const StatusOptions& options);

// A placeholder's speech: 16-bit mono WAV bytes, the same for the same
// text, language, voice and speech engine version, on every system. Each
// text is spoken in a process of its own, one at a time. A voice with a
// name must come from ResolveVoice.
std::vector<std::uint8_t> SpeakPlaceholder(const std::string& text, std::uint8_t language, const Voice& voice,
                                           const std::string& label);

struct VoiceInfo {
  std::string name;         // what Voice::name takes ("en-US")
  std::string description;  // the engine's own ("English (America)")
};
// The speech engine's voices for language, as it orders them, listed in a
// process of its own. Throws when the engine's voice data cannot be read.
std::vector<VoiceInfo> ListVoices(std::uint8_t language);

// voice with the engine's name for it (the language's own when it names
// none), so that a report says exactly what spoke. Throws ERangeError for
// a speed or pitch outside its range, EPromptListError naming the voice
// and the language when the engine has no such voice for it.
Voice ResolveVoice(std::uint8_t language, const Voice& voice);

}  // namespace tamberlo::prompts
