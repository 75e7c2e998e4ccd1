/*
 * Turns a list's header row into a map from column name to index, then picks out the columns of
 * each known language. ReadColumns comes first, since it checks the row and makes the small-letter
 * keys that FindLanguageColumns looks up, three names to a language. LanguagesInColumnOrder needs
 * only the map that FindLanguageColumns returns.
 */
#include "header_row.h"

#include <algorithm>
#include <cstdint>

#include "list_text.h"
#include "tamberlo/ascii_case.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/settings.h"

namespace tamberlo::prompts {
namespace {

// A list saved with another separator reads as one column; the hint for
// the cell that shows it, or nullopt.
std::optional<std::string> SeparatorHint(const CsvRow& header, const std::string& label) {
  for (std::size_t c = 0; c < header.fields.size(); ++c) {
    // The header "number;name" read by commas is one field with one ';' and no comma, so 1 > 0
    // gives the hint at column 1.
    if (const std::optional<std::string> separator = OtherSeparator(header.fields[c])) {
      return Located(label, header.line, c + 1, "the list is separated by " + *separator + ": save it with commas");
    }
  }
  return std::nullopt;
}

}  // namespace

std::string RecordingColumn(std::uint8_t language) { return LanguageOf(language).word; }
std::string TextColumn(std::uint8_t language) { return RecordingColumn(language) + "_text"; }
std::string SpeechColumn(std::uint8_t language) { return RecordingColumn(language) + "_speech"; }

ColumnNames ReadColumns(const CsvRow& header, const std::string& label) {
  ColumnNames columns;
  for (std::size_t c = 0; c < header.fields.size(); ++c) {
    const std::string name = Trimmed(header.fields[c]);
    if (name.empty()) continue;
    // emplace returns false when the key is there already: "Number" and " number " share one key,
    // and the message points at the second.
    if (!columns.emplace(AsciiLowercase(name), c).second) {
      throw EPromptListError(Located(label, header.line, c + 1, "column " + Quoted(name) + " is named twice"));
    }
  }
  // A missing column is reported one field after the last: with three fields, at column 4.
  const std::size_t past = header.fields.size() + 1;
  // The separator is looked into only when number is missing, so a ';' in another column's name is
  // no mistake by itself.
  if (!columns.contains("number")) {
    throw EPromptListError(SeparatorHint(header, label)
                               .value_or(Located(label, header.line, past, "there is no column " + Quoted("number"))));
  }
  if (!columns.contains("name")) {
    throw EPromptListError(Located(label, header.line, past, "there is no column " + Quoted("name")));
  }
  return columns;
}

std::map<std::uint8_t, LanguageColumns> FindLanguageColumns(const ColumnNames& columns) {
  const auto column = [&](const std::string& name) -> std::optional<std::size_t> {
    const auto found = columns.find(name);
    if (found == columns.end()) return std::nullopt;
    return found->second;
  };
  std::map<std::uint8_t, LanguageColumns> found;
  for (const Language& language : kLanguages) {
    const LanguageColumns own{column(RecordingColumn(language.code)), column(TextColumn(language.code)),
                              column(SpeechColumn(language.code))};
    if (own.recording || own.text || own.speech) found.emplace(language.code, own);
  }
  return found;
}

std::vector<std::uint8_t> LanguagesInColumnOrder(const std::map<std::uint8_t, LanguageColumns>& columns) {
  std::vector<std::pair<std::size_t, std::uint8_t>> first;
  for (const auto& [code, own] : columns) {
    // A column the list lacks counts as SIZE_MAX and loses to a real index: recording at 4 and
    // text at 2 give 2, ahead of a language that starts at 3.
    first.emplace_back(
        std::min({own.recording.value_or(SIZE_MAX), own.text.value_or(SIZE_MAX), own.speech.value_or(SIZE_MAX)}), code);
  }
  std::sort(first.begin(), first.end());
  std::vector<std::uint8_t> languages;
  for (const auto& [column, code] : first) languages.push_back(code);
  return languages;
}

}  // namespace tamberlo::prompts
