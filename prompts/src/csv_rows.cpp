#include "csv_rows.h"

#include <csv.h>

#include <algorithm>

#include "tamberlo/prompt_list.h"

namespace tamberlo::prompts {
namespace {

// libcsv hands over fields and row ends; fed one byte at a time, every
// callback knows where in the text it is, which gives each row's line
// and each field's bytes.
struct Reader {
  std::vector<CsvRow> rows;
  CsvRow current;
  int line = 1;               // of the byte being read
  int rowLine = 0;            // where the current row began
  std::size_t at = 0;         // the byte being read: the separator or line end that ends a field
  std::size_t fieldFrom = 0;  // where the current field began
  void Field(std::string text) {
    if (current.fields.empty()) current.line = rowLine;
    current.fields.push_back(std::move(text));
    current.spans.emplace_back(fieldFrom, at);
    fieldFrom = at + 1;
  }
  void End() {
    current.end = at;
    rows.push_back(std::move(current));
    current = CsvRow{};
  }
};

void OnField(void* data, std::size_t length, void* user) {
  static_cast<Reader*>(user)->Field(std::string(static_cast<const char*>(data), length));
}
void OnRowEnd(int, void* user) { static_cast<Reader*>(user)->End(); }

// A list that is malformed because it is separated otherwise (a quoted
// cell after ';' breaks the comma reading) is named for that.
[[noreturn]] void ThrowMalformed(csv_parser& parser, std::string_view csv, const std::string& label, int line,
                                 std::size_t field) {
  const std::string reason = csv_strerror(csv_error(&parser));
  csv_free(&parser);
  if (const std::optional<std::string> separator = OtherSeparator(csv.substr(0, csv.find_first_of("\r\n")))) {
    throw EPromptListError(label + ":1:1: the list is separated by " + *separator + ": save it with commas");
  }
  throw EPromptListError(label + ":" + std::to_string(line) + ":" + std::to_string(field) +
                         ": malformed CSV: " + reason);
}

}  // namespace

std::vector<CsvRow> ReadCsvRows(std::string_view csv, const std::string& label) {
  csv_parser parser{};
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0) {
    throw EPromptListError(label + ": the CSV parser could not start");
  }
  Reader reader;
  bool startOfRow = true;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    reader.at = i;
    if (startOfRow && csv[i] != '\n' && csv[i] != '\r') {
      reader.rowLine = reader.line;
      reader.fieldFrom = i;
      startOfRow = false;
    }
    const std::size_t rows = reader.rows.size();
    if (csv_parse(&parser, &csv[i], 1, OnField, OnRowEnd, &reader) != 1) {
      ThrowMalformed(parser, csv, label, reader.line, reader.current.fields.size() + 1);
    }
    if (reader.rows.size() != rows) startOfRow = true;
    // A line ends in LF, CR LF or CR alone.
    if (csv[i] == '\n' || (csv[i] == '\r' && (i + 1 == csv.size() || csv[i + 1] != '\n'))) ++reader.line;
  }
  reader.at = csv.size();
  if (csv_fini(&parser, OnField, OnRowEnd, &reader) != 0) {
    ThrowMalformed(parser, csv, label, reader.rowLine, reader.current.fields.size() + 1);
  }
  csv_free(&parser);
  return reader.rows;
}

std::optional<std::string> OtherSeparator(std::string_view firstLine) {
  const auto count = [&](char c) { return std::count(firstLine.begin(), firstLine.end(), c); };
  const auto commas = count(',');
  if (count(';') > commas) return "';'";
  if (count('\t') > commas) return "tabs";
  return std::nullopt;
}

int LineEnds(const std::string& text) {
  int ends = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    ends += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
  }
  return ends;
}

}  // namespace tamberlo::prompts
