#pragma once

// The rows below a list's header row, read into its table.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "csv_rows.h"
#include "header_row.h"
#include "tamberlo/prompt_list.h"

namespace tamberlo::prompts {

// A mistake of a list where it is; column counted from 1.
struct ListMistake {
  int line = 0;
  std::size_t column = 0;
  std::string what;
};
using ListMistakes = std::vector<ListMistake>;

// Reads rows into a table, collecting every mistake that is no single
// language's (a number or a name that is wrong or used twice) with its
// line and column.
class RowReader {
 public:
  RowReader(const ColumnNames& columns, ListTable& table, ListMistakes& mistakes);

  void Read(const CsvRow& row);
  // A mistake of row at column (counted from 0).
  void AddMistake(const CsvRow& row, std::size_t column, const std::string& what);

 private:
  void ReadNumber(const CsvRow& row, ListRow& read);
  void ReadName(const CsvRow& row, ListRow& read);

  ListTable& table_;
  ListMistakes& mistakes_;
  std::map<std::uint8_t, LanguageColumns> languageColumns_;
  std::size_t numberColumn_ = 0;
  std::size_t nameColumn_ = 0;
  std::map<std::int32_t, int> numbers_;  // to the line that used them first
  std::map<std::string, int> names_;
};

}  // namespace tamberlo::prompts
