/*
 * Turns a CSV list into prompts for one language, or into a table of all its languages. Text
 * passes through ReadTable, which checks what concerns the whole list and has a RowReader fill the
 * rows; for one language PromptOf then picks its cells and looks for the recording on disk.
 * Mistakes in rows gather in one ListMistakes that both stages share, and ThrowMistakes reports
 * them together at the end. A list that cannot be read as a table, or lacks the language, throws
 * at once instead.
 */
#include "tamberlo/prompt_list.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "csv_rows.h"
#include "header_row.h"
#include "list_text.h"
#include "row_reader.h"
#include "tamberlo/files.h"
#include "tamberlo/list_cells.h"
#include "tamberlo/message_text.h"
#include "tamberlo/utf8.h"
#include "tamberlo/voice_bank.h"
#include "unicode_forms.h"

namespace tamberlo::prompts {
namespace {

constexpr std::size_t kMaxListBytes = 16 * 1024 * 1024;  // far more than 256 rows of text need

// Spreadsheets end a list with rows of commas alone.
bool IsBlank(const CsvRow& row) {
  // A row with no fields counts as blank too, since all_of holds for an empty range.
  return std::all_of(row.fields.begin(), row.fields.end(), [](const std::string& f) { return Trimmed(f).empty(); });
}

// A list in another encoding (GBK, UTF-16) would give placeholders that
// speak nonsense and a header that is not UTF-8: refused at the cell that
// shows it first.
void RefuseTextThatIsNotUtf8(const std::vector<CsvRow>& rows, const std::string& label) {
  for (const CsvRow& row : rows) {
    int line = row.line;
    for (std::size_t c = 0; c < row.fields.size(); ++c) {
      if (Utf8Sanitized(row.fields[c]) != row.fields[c]) {
        throw EPromptListError(Located(label, line, c + 1, "the text is not UTF-8 (save the list as UTF-8)"));
      }
      line += LineEnds(row.fields[c]);
    }
  }
}

// The table of a list, every mistake that is no single language's added
// to mistakes; throws at once for a list whose rows cannot be read at all.
ListTable ReadTable(std::string_view csv, const std::string& label, const std::filesystem::path& folder,
                    ListMistakes& mistakes) {
  // Left in place, the mark would become part of the first column's name.
  if (csv.substr(0, kByteOrderMark.size()) == kByteOrderMark) csv.remove_prefix(kByteOrderMark.size());
  std::vector<CsvRow> rows = ReadCsvRows(csv, label);
  // Blank rows go before the header is taken, so ones above it are skipped and a list of commas
  // alone counts as empty.
  std::erase_if(rows, IsBlank);
  RefuseTextThatIsNotUtf8(rows, label);
  if (rows.empty()) throw EPromptListError(label + ":1:1: the list is empty; its first row names the columns");
  const CsvRow& header = rows.front();
  const ColumnNames columns = ReadColumns(header, label);
  if (rows.size() == 1) throw EPromptListError(label + ": the list has no prompts, only its header row");

  ListTable table;
  table.label = label;
  table.folder = folder;
  table.columnCount = header.fields.size();
  // The reader keeps references to table and mistakes, and its constructor already fills in the
  // table's columns and languages, so both must exist before it and outlive it.
  RowReader reader(columns, table, mistakes);
  for (auto row = rows.begin() + 1; row != rows.end(); ++row) {
    if (row->fields.size() == header.fields.size()) {
      reader.Read(*row);
    } else {
      // Points at the first field missing or left over. With a header of 5 fields, a row of 3 is
      // reported at column 4 and a row of 7 at column 6, AddMistake adding the 1. Such a row is
      // not read, because its cells could not be matched to columns, so its number and name do not
      // count as used.
      reader.AddMistake(*row, std::min(row->fields.size(), header.fields.size()),
                        "the row has " + std::to_string(row->fields.size()) + " fields, the header " +
                            std::to_string(header.fields.size()));
    }
  }
  return table;
}

// Throws every mistake, one per line in the order of the list.
void ThrowMistakes(ListMistakes mistakes, const std::string& label) {
  if (mistakes.empty()) return;
  // The mistakes of one language are added after those of the whole table, so they are not yet in
  // list order. The stable sort keeps mistakes at the same place in the order they were found.
  std::stable_sort(mistakes.begin(), mistakes.end(), [](const ListMistake& a, const ListMistake& b) {
    return std::pair(a.line, a.column) < std::pair(b.line, b.column);
  });
  std::string text;
  for (const ListMistake& mistake : mistakes) {
    text += (text.empty() ? "" : "\n") + Located(label, mistake.line, mistake.column, mistake.what);
  }
  throw EPromptListError(text);
}

// The texts of a row in every language that has one, by language code; a language with an empty
// text cell gets no entry.
std::map<std::uint8_t, std::string> WrittenTexts(const ListRow& row) {
  std::map<std::uint8_t, std::string> texts;
  for (const auto& [code, cells] : row.cells) {
    if (!cells.text.empty()) texts.emplace(code, cells.text);
  }
  return texts;
}

// The names in recording's folder that are recording's name in another
// Unicode normal form (composed in the list, decomposed on the disk, or the
// other way round), as paths like recording; a system that normalises
// names itself finds the file at once and never asks.
std::vector<std::filesystem::path> NamesInAnotherForm(const std::filesystem::path& folder,
                                                      const std::filesystem::path& recording) {
  const auto utf8 = [](const std::filesystem::path& name) {
    const std::u8string text = name.u8string();
    return std::string(text.begin(), text.end());
  };
  const std::string wanted = ComposedForm(utf8(recording.filename()));
  std::vector<std::filesystem::path> alike;
  std::error_code ec;
  // Only the file name is compared in composed form; the folders before it are used as written.
  // For "menu/hello.wav" the names in folder/menu are searched, and a match comes back as "menu/"
  // and its name. A folder that cannot be opened or read further ends the search without throwing.
  for (std::filesystem::directory_iterator entry((folder / recording).parent_path(), ec), end; !ec && entry != end;
       entry.increment(ec)) {
    const std::filesystem::path name = entry->path().filename();
    if (name != recording.filename() && ComposedForm(utf8(name)) == wanted) {
      alike.push_back(recording.parent_path() / name);
    }
  }
  // Directories are listed in no set order; sorting gives the same message each time.
  std::sort(alike.begin(), alike.end());
  return alike;
}

// The prompt of row for language, adding the language's mistakes.
Prompt PromptOf(const ListTable& table, const ListRow& row, std::uint8_t language, ListMistakes& mistakes) {
  const auto own = row.cells.find(language);
  const LanguageCells cells = own == row.cells.end() ? LanguageCells{} : own->second;
  const auto recordingColumn = table.recordingColumns.find(language);
  Prompt prompt = PromptOfRow(row, language);
  if (cells.recording.empty() && cells.text.empty()) {
    // Without a recording column the mistake is placed one past the last column: column 5 in a
    // list of 4.
    mistakes.push_back(
        {row.line, recordingColumn == table.recordingColumns.end() ? table.columnCount + 1 : recordingColumn->second,
         "the row has neither a recording nor a text for " + RecordingColumn(language)});
  }
  if (!cells.recording.empty()) {
    // A cell that is not empty came from a recording column, so recordingColumn is a real entry
    // from here on.
    const FoundRecording found = FindRecording(table.folder, prompt.recording);
    if (!found.problem.empty()) {
      mistakes.push_back({row.line, recordingColumn->second, found.problem});
    } else {
      if (!found.warning.empty())
        prompt.warnings.push_back(Located(table.label, row.line, recordingColumn->second, found.warning));
      // The name found on disk replaces the written one, which may be in another normal form.
      prompt.recording = found.recording;
    }
  }
  return prompt;
}

// A language the list has no column of is the list's mistake, said once,
// not one for every row.
void RefuseListWithoutLanguage(const ListTable& table, std::uint8_t language) {
  // Looks in the languages the header gave, not in the cells of rows, so a column whose cells are
  // all empty still counts as having the language.
  if (std::find(table.languages.begin(), table.languages.end(), language) != table.languages.end()) return;
  std::vector<std::string> words;
  for (std::uint8_t code : table.languages) words.emplace_back(LanguageOf(code).word);
  throw EPromptListError(table.label + ": the list has no " + LanguageOf(language).word + " column (" +
                         RecordingColumn(language) + ", " + TextColumn(language) + " or " + SpeechColumn(language) +
                         "); " +
                         (words.empty() ? "it has no language's column" : "its languages are " + NameList(words)));
}

}  // namespace

// Takes the cells as they are, without looking at the disk. A language the row lacks gives an
// empty recording and text, and an empty speech cell falls back to the text, so that the
// placeholder says what is written.
Prompt PromptOfRow(const ListRow& row, std::uint8_t language) {
  const auto own = row.cells.find(language);
  const LanguageCells cells = own == row.cells.end() ? LanguageCells{} : own->second;
  return {row.line,          row.number,
          row.name,          cells.recording.empty() ? std::filesystem::path() : RecordingPath(cells.recording),
          cells.text,        cells.speech.empty() ? cells.text : cells.speech,
          WrittenTexts(row), {}};
}

std::filesystem::path RecordingPath(const std::string& cell) {
  // The char8_t string makes path read the cell as UTF-8; a plain string would be read in the
  // system's own encoding, which on Windows need not be UTF-8.
  return std::filesystem::path(std::u8string(cell.begin(), cell.end()));
}

// Empty when the recording is a regular file, otherwise the message. Links are followed, so a link
// to a regular file passes.
std::string RecordingProblem(const std::filesystem::path& folder, const std::filesystem::path& recording) {
  std::error_code ec;
  const auto status = std::filesystem::status(folder / recording, ec);
  const std::string named = "recording " + Quoted(EscapedName(recording)) + " ";
  if (!std::filesystem::exists(status)) return named + "does not exist in " + EscapedAbsolutePath(folder);
  if (std::filesystem::is_directory(status)) return named + "is a folder, not a recording";
  if (!std::filesystem::is_regular_file(status)) return named + "is not a regular file";
  return {};
}

// The written name is tried first, and other forms of it only if that fails. One usable match is
// taken with a warning; with several, choosing would be a guess, so the problem stays and names
// them all. A single match that is itself no regular file is named there too.
FoundRecording FindRecording(const std::filesystem::path& folder, const std::filesystem::path& recording) {
  FoundRecording found{recording, RecordingProblem(folder, recording), {}};
  if (found.problem.empty()) return found;
  const std::vector<std::filesystem::path> alike = NamesInAnotherForm(folder, recording);
  if (alike.size() == 1 && RecordingProblem(folder, alike[0]).empty()) {
    found.warning = "recording " + Quoted(EscapedName(recording)) + " is taken from " + Quoted(EscapedName(alike[0])) +
                    ", whose name differs from it only in Unicode normalisation";
    found.recording = alike[0];
    found.problem.clear();
  } else if (!alike.empty()) {
    std::vector<std::string> names;
    for (const auto& name : alike) names.push_back(Quoted(EscapedName(name)));
    found.problem += "; " + NameList(names) + " differ from it only in Unicode normalisation";
  }
  return found;
}

ListTable ParseListTable(std::string_view csv, const std::string& label, const std::filesystem::path& folder) {
  ListMistakes mistakes;
  ListTable table = ReadTable(csv, label, folder, mistakes);
  ThrowMistakes(std::move(mistakes), label);
  return table;
}

// Thrown mistakes cover the table's and the language's together, so one run shows both. The check
// for the language comes first: without it each row would add the same mistake.
PromptList ParsePromptList(std::string_view csv, const std::string& label, const std::filesystem::path& folder,
                           std::uint8_t language) {
  ListMistakes mistakes;
  const ListTable table = ReadTable(csv, label, folder, mistakes);
  RefuseListWithoutLanguage(table, language);
  const auto recordingColumn = table.recordingColumns.find(language);
  PromptList list{label,
                  folder,
                  table.nameColumn,
                  recordingColumn == table.recordingColumns.end() ? 1 : recordingColumn->second,
                  {}};
  for (const ListRow& row : table.rows) list.prompts.push_back(PromptOf(table, row, language, mistakes));
  ThrowMistakes(std::move(mistakes), label);
  return list;
}

namespace {

std::pair<std::string, std::filesystem::path> ReadListFile(const std::filesystem::path& file) {
  // A bare file name has no parent path; "." makes its recordings be looked for in the current
  // folder.
  return {ReadListText(file), file.parent_path().empty() ? "." : file.parent_path()};
}

}  // namespace

std::string ReadListText(const std::filesystem::path& file) {
  const std::vector<std::uint8_t> bytes = ReadWholeFile(file, kMaxListBytes);
  return std::string(bytes.begin(), bytes.end());
}

ListTable ReadListTable(const std::filesystem::path& file) {
  // The parser only views the text, so csv has to stay alive until it returns.
  const auto [csv, folder] = ReadListFile(file);
  return ParseListTable(csv, EscapedName(file), folder);
}

PromptList ReadPromptList(const std::filesystem::path& file, std::uint8_t language) {
  const auto [csv, folder] = ReadListFile(file);
  return ParsePromptList(csv, EscapedName(file), folder, language);
}

}  // namespace tamberlo::prompts
