/*
 * Checks and stores the rows below the header one at a time, after the constructor has worked out
 * which columns matter. The numbers and names seen so far are kept between calls of Read, so one
 * reader must take all rows of a list, in order, for repeats to be found.
 */
#include "row_reader.h"

#include <algorithm>
#include <optional>

#include "c_names.h"
#include "list_text.h"
#include "tamberlo/message_text.h"
#include "tamberlo/settings.h"

namespace tamberlo::prompts {
namespace {

// A column the list does not have reads like an empty cell. The row must have as many fields as
// the header, since the index is not checked here.
std::string Cell(const CsvRow& row, std::optional<std::size_t> column) {
  return column ? Trimmed(row.fields[*column]) : std::string();
}

}  // namespace

// Columns count from 0 in the reader and from 1 in the table, where messages use them. The header
// must have given both "number" and "name", or at() throws.
RowReader::RowReader(const ColumnNames& columns, ListTable& table, ListMistakes& mistakes)
    : table_(table), mistakes_(mistakes), languageColumns_(FindLanguageColumns(columns)) {
  numberColumn_ = columns.at("number");
  nameColumn_ = columns.at("name");
  table.nameColumn = nameColumn_ + 1;
  table.languages = LanguagesInColumnOrder(languageColumns_);
  for (const auto& [code, own] : languageColumns_) {
    if (own.recording) table.recordingColumns.emplace(code, *own.recording + 1);
  }
}

void RowReader::Read(const CsvRow& row) {
  ListRow read;
  read.line = row.line;
  ReadNumber(row, read);
  ReadName(row, read);
  for (const auto& [code, own] : languageColumns_) {
    read.cells.emplace(code, LanguageCells{Cell(row, own.recording), Cell(row, own.text), Cell(row, own.speech)});
  }
  // A row with mistakes is kept as well, so its cells can still be checked for a language.
  table_.rows.push_back(std::move(read));
}

void RowReader::AddMistake(const CsvRow& row, std::size_t column, const std::string& what) {
  mistakes_.push_back({row.line, column + 1, what});
}

void RowReader::ReadNumber(const CsvRow& row, ListRow& read) {
  const std::string text = Cell(row, numberColumn_);
  if (const std::string problem = kRecordingNumberRange.TextProblem(text); !problem.empty()) {
    AddMistake(row, numberColumn_, problem);
    return;
  }
  read.number = static_cast<std::int32_t>(kRecordingNumberRange.FromText(text));
  // emplace leaves an existing entry alone, so a third use also names the line of the first.
  if (const auto [at, fresh] = numbers_.emplace(read.number, row.line); !fresh) {
    AddMistake(row, numberColumn_,
               "number " + std::to_string(read.number) + " is already used on line " + std::to_string(at->second));
  }
}

void RowReader::ReadName(const CsvRow& row, ListRow& read) {
  read.name = Cell(row, nameColumn_);
  // At most one mistake is reported for a name, and only a name that passes the first two checks
  // is remembered as used.
  if (!IsCIdentifier(read.name)) {
    AddMistake(row, nameColumn_, "name " + Quoted(read.name) + " is not a C identifier");
  } else if (const std::string problem = ReservedNameProblem(read.name); !problem.empty()) {
    AddMistake(row, nameColumn_, "name " + read.name + " " + problem);
  } else if (const auto [at, fresh] = names_.emplace(read.name, row.line); !fresh) {
    AddMistake(row, nameColumn_, "name " + read.name + " is already used on line " + std::to_string(at->second));
  }
}

}  // namespace tamberlo::prompts
