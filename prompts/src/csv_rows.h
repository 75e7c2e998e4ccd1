#pragma once

// The CSV format of a list (RFC 4180), read by libcsv, with the line each
// row starts on, for messages, and where each field lies in the text, so
// that one cell can be written anew and every other byte kept as it was.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamberlo::prompts {

// The byte order mark some editors write before a UTF-8 list.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct CsvRow {
  int line = 0;  // where the row starts, counted from 1
  std::vector<std::string> fields;
  // Each field's bytes in the text as written, quotes and blanks included:
  // from its first byte to the separator or line end after it.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t end = 0;  // where the row's line end is, or the text's end
};

// Every row of csv, blank ones included. Lines end in LF, CR LF or CR
// alone. Throws EPromptListError naming label, the line and the field of
// a malformed row.
std::vector<CsvRow> ReadCsvRows(std::string_view csv, const std::string& label);

// A list saved by a spreadsheet with another separator: "';'" or "tabs"
// when the first line holds more of one than of commas; nullopt otherwise.
std::optional<std::string> OtherSeparator(std::string_view firstLine);

// How many lines text ends: LF, CR LF and CR alone each end one (a
// quoted cell may hold line ends).
int LineEnds(const std::string& text);

}  // namespace tamberlo::prompts
