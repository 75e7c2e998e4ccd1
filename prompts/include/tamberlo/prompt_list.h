#pragma once

// A prompt list: a CSV file that names every prompt, gives its recording
// number, and for each language a recording and the text a spoken
// placeholder says while the recording is missing.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tamberlo/errors.h"

namespace tamberlo::prompts {

// A prompt list's name ends in ".csv".
inline constexpr const char* kPromptListExtension = ".csv";

// A language's columns: its word (see settings.h) for the recording,
// "_text" after it for the text (the header's and a placeholder's),
// "_speech" for what a placeholder says instead when it is given (the
// engine may need "vee tee ex" to say "VTX").
std::string RecordingColumn(std::uint8_t language);
std::string TextColumn(std::uint8_t language);
std::string SpeechColumn(std::uint8_t language);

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
  std::vector<std::string> warnings;          // what the user should know of it (its file found under another form)
};

struct PromptList {
  std::string label;                // names the list in messages
  std::filesystem::path folder;     // recordings are found from here
  std::size_t nameColumn = 0;       // counted from 1, for messages about names
  std::size_t recordingColumn = 0;  // and about recordings
  std::vector<Prompt> prompts;      // in list order, for the chosen language
};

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

// The prompt of row in language, as its cells stand: what a list gives
// build, status and the rest for each row.
Prompt PromptOfRow(const ListRow& row, std::uint8_t language);

// A recording's cell as a path; why it cannot be read from folder, or
// empty when it can.
std::filesystem::path RecordingPath(const std::string& cell);
std::string RecordingProblem(const std::filesystem::path& folder, const std::filesystem::path& recording);

// A recording's cell as build, status and the rest find it from folder:
// the recording itself, or else the one name in its folder that is its
// name in another Unicode normal form (composed in the list, decomposed on
// the disk, or the other way round), with a warning that says so.
struct FoundRecording {
  std::filesystem::path recording;  // as found, like the cell's
  std::string problem;              // why it cannot be read (naming the names alike when several are); empty when found
  std::string warning;              // when found under another form: it is taken from that name
};
FoundRecording FindRecording(const std::filesystem::path& folder, const std::filesystem::path& recording);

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

}  // namespace tamberlo::prompts
