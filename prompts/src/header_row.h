#pragma once

// A list's header row: which column holds what.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "csv_rows.h"

namespace tamberlo::prompts {

// The header row's column names, in small letters (column names are
// matched in any capitals), to their indices (counted from 0).
using ColumnNames = std::map<std::string, std::size_t>;

// Throws EPromptListError at the first name given twice or when the
// number or name column is missing (with a hint when the list is
// separated by ';' or tabs). Columns without a name (a spreadsheet's
// stray cells) are left alone.
ColumnNames ReadColumns(const CsvRow& header, const std::string& label);

// A language's columns, counted from 0; nullopt for those the list lacks.
struct LanguageColumns {
  std::optional<std::size_t> recording;
  std::optional<std::size_t> text;
  std::optional<std::size_t> speech;
};

// The columns of every language the list has any column of.
std::map<std::uint8_t, LanguageColumns> FindLanguageColumns(const ColumnNames& columns);

// The list's languages in the order of their first column.
std::vector<std::uint8_t> LanguagesInColumnOrder(const std::map<std::uint8_t, LanguageColumns>& columns);

}  // namespace tamberlo::prompts
