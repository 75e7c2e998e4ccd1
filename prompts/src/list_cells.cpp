/*
 * Sets one prompt's recording cell in a list's text and saves the list, leaving the bytes outside
 * the edits as they were. WriteRecordingCell checks the file, has WithRecordingCell make the new
 * text, and only then saves. WithRecordingCell reads the text twice: as a table, to find the
 * prompt's line and the language's column, and as CSV rows, to find the bytes to replace. Applied
 * then makes the collected edits.
 */
#include "tamberlo/list_cells.h"

#include <algorithm>
#include <vector>

#include "csv_rows.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo::prompts {
namespace {

// A cell as RFC 4180 writes it: in quotes, its quotes doubled, only when
// it holds a separator, a quote or a line end, or blanks at an end that
// reading would trim.
std::string CsvCell(const std::string& text) {
  const bool blankAtEnd =
      !text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' || text.back() == '\t');
  if (!blankAtEnd && text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  // The cell a,"b" becomes "a,""b""" in the list.
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// A change of the text: bytes [from, to) become with.
struct Edit {
  std::size_t from;
  std::size_t to;
  std::string with;
};

std::string Applied(std::string_view text, std::vector<Edit> edits) {
  // The last edit in the text goes first, since a replacement moves the bytes after it: with
  // inserts at 4 and 10, doing 10 first leaves 4 valid. The edits must not overlap.
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.from > b.from; });
  std::string result(text);
  for (const Edit& edit : edits) result.replace(edit.from, edit.to - edit.from, edit.with);
  return result;
}

}  // namespace

std::string WithRecordingCell(std::string_view csv, const std::string& label, const std::string& name,
                              std::uint8_t language, const std::string& cell) {
  const ListTable table = ParseListTable(csv, label, {});
  const auto row =
      std::find_if(table.rows.begin(), table.rows.end(), [&](const ListRow& listed) { return listed.name == name; });
  if (row == table.rows.end()) {
    throw EPromptListError(label + ": the list has no prompt " + EscapeControlCharacters(name));
  }
  // The same text as the table was read from, the byte order mark aside.
  const std::size_t start = csv.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  const std::vector<CsvRow> rows = ReadCsvRows(csv.substr(start), label);
  std::vector<Edit> edits;
  const auto column = table.recordingColumns.find(language);
  for (const CsvRow& csvRow : rows) {
    // Rows are matched by the line they start on, not by their place among the rows, as a quoted
    // cell may span several lines.
    const bool target = csvRow.line == row->line;
    if (column != table.recordingColumns.end()) {
      if (!target) continue;
      // recordingColumns counts from 1 and spans from 0. Spans are measured after the byte order
      // mark, so with one, bytes [10, 14) are [13, 17) of csv.
      const auto [from, to] = csvRow.spans[column->second - 1];
      edits.push_back({start + from, start + to, CsvCell(cell)});
    } else {
      const bool header = csvRow.line == rows.front().line;
      // Without a column for the language, one is added at the end of every row: its name in the
      // header, the cell in the prompt's row, and an empty cell elsewhere, so that each row grows
      // by one field.
      const std::string added = header ? CsvCell(RecordingColumn(language)) : target ? CsvCell(cell) : "";
      edits.push_back({start + csvRow.end, start + csvRow.end, "," + added});
    }
  }
  return Applied(csv, std::move(edits));
}

std::string WriteRecordingCell(const std::filesystem::path& file, std::string_view read, const std::string& name,
                               std::uint8_t language, const std::string& cell) {
  const std::string label = EscapedName(file);
  std::error_code ec;
  const auto permissions = std::filesystem::status(file, ec).permissions();
  if (!ec && (permissions & std::filesystem::perms::owner_write) == std::filesystem::perms::none) {
    throw EStreamError("The prompt list " + Quoted(EscapedAbsolutePath(file)) +
                       " is read-only: its recording cells cannot be set until it may be written");
  }
  // The new text is made from read, so saving it over a file that differs would lose the other
  // program's changes.
  if (ReadListText(file) != read) {
    throw EListChangedError("The prompt list " + Quoted(EscapedAbsolutePath(file)) +
                            " was changed by another program since it was read; it was not overwritten");
  }
  // Made before the save, so a malformed list or an unknown prompt throws with the file untouched.
  const std::string written = WithRecordingCell(read, label, name, language, cell);
  SaveBuffer(file, std::span(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()));
  // The caller needs this text as read for its next cell; the old one would no longer match the
  // file.
  return written;
}

}  // namespace tamberlo::prompts
