#pragma once

// The CSV format of a list (RFC 4180), read by libcsv, with the line each
// row starts on, for messages.

#include <string>
#include <string_view>
#include <vector>

namespace tamberlo::prompts {

struct CsvRow {
  int line = 0;  // where the row starts, counted from 1
  std::vector<std::string> fields;
};

// Every row of csv, blank ones included. Lines end in LF, CR LF or CR
// alone. Throws EPromptListError naming label, the line and the field of
// a malformed row.
std::vector<CsvRow> ReadCsvRows(std::string_view csv, const std::string& label);

// How many lines text ends: LF, CR LF and CR alone each end one (a
// quoted cell may hold line ends).
int LineEnds(const std::string& text);

}  // namespace tamberlo::prompts
