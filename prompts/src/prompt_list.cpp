/*
 * Turns a CSV list of prompts into a table of its languages or a list for one of them, and refuses
 * a bad list with messages that give label, line and column. Bytes become raw rows that know their
 * line, then header columns, then checked rows, and in the one-language path prompts whose
 * recordings are looked up on disk. Faults that make the rows unreadable throw at once. Faults of
 * single rows gather in a Mistakes vector that ReadTable, RowReader and PromptOf fill, and
 * ThrowMistakes reports them together, so a caller gets a result only when that vector stayed
 * empty.
 */
#include "tamberlo/prompt_list.h"

#include <csv.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "tamberlo/files.h"
#include "tamberlo/text.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo::prompts {
namespace {

constexpr std::size_t kMaxListBytes = 16 * 1024 * 1024;  // far more than 256 rows of text need

struct Row {
  int line = 0;
  std::vector<std::string> fields;
};

// libcsv hands over fields and row ends; fed one byte at a time, every
// callback knows where in the text it is, which gives each row's line.
struct Reader {
  std::vector<Row> rows;
  Row current;
  int line = 1;     // of the byte being read
  int rowLine = 0;  // where the current row began
  // The line is taken at the first field, because quoted line breaks can put a row's later fields
  // on later lines. ReadRows must have set rowLine before the parser calls this.
  void Field(std::string text) {
    if (current.fields.empty()) current.line = rowLine;
    current.fields.push_back(std::move(text));
  }
  void End() {
    rows.push_back(std::move(current));
    current = Row{};
  }
};

void OnField(void* data, std::size_t length, void* user) {
  static_cast<Reader*>(user)->Field(std::string(static_cast<const char*>(data), length));
}
void OnRowEnd(int, void* user) { static_cast<Reader*>(user)->End(); }

// Empty lines give no row but still count as lines. The parser is a C object without a destructor,
// so once it has started, csv_free has to come before each throw and before the return.
std::vector<Row> ReadRows(std::string_view csv, const std::string& label) {
  csv_parser parser{};
  // Strict mode makes a stray quote an error instead of text, and CSV_STRICT_FINI does the same
  // for a quote still open at the end.
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0) {
    throw EPromptListError(label + ": the CSV parser could not start");
  }
  Reader reader;
  bool startOfRow = true;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    if (startOfRow && csv[i] != '\n' && csv[i] != '\r') {
      reader.rowLine = reader.line;
      startOfRow = false;
    }
    const std::size_t rows = reader.rows.size();
    if (csv_parse(&parser, &csv[i], 1, OnField, OnRowEnd, &reader) != 1) {
      const std::string reason = csv_strerror(csv_error(&parser));
      csv_free(&parser);
      throw EPromptListError(label + ":" + std::to_string(reader.line) + ":" +
                             std::to_string(reader.current.fields.size() + 1) + ": malformed CSV: " + reason);
    }
    if (reader.rows.size() != rows) startOfRow = true;
    // A line ends in LF, CR LF or CR alone.
    if (csv[i] == '\n' || (csv[i] == '\r' && (i + 1 == csv.size() || csv[i + 1] != '\n'))) ++reader.line;
  }
  // Hands over a last row that has no line end. An open quote swallows the text up to the end, so
  // the message names the line where the row began and not the last one read.
  if (csv_fini(&parser, OnField, OnRowEnd, &reader) != 0) {
    const std::string reason = csv_strerror(csv_error(&parser));
    csv_free(&parser);
    throw EPromptListError(label + ":" + std::to_string(reader.rowLine) + ":" +
                           std::to_string(reader.current.fields.size() + 1) + ": malformed CSV: " + reason);
  }
  csv_free(&parser);
  return reader.rows;
}

// Names the firmware's compiler would not take as an enumerator.
constexpr std::string_view kKeywords[] = {
    // C17 and C23
    "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else", "enum", "extern", "float",
    "for", "goto", "if", "inline", "int", "long", "register", "restrict", "return", "short", "signed", "sizeof",
    "static", "struct", "switch", "typedef", "union", "unsigned", "void", "volatile", "while", "alignas", "alignof",
    "bool", "constexpr", "false", "nullptr", "static_assert", "thread_local", "true", "typeof", "typeof_unqual",
    // C++ beyond them
    "and", "and_eq", "asm", "bitand", "bitor", "catch", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
    "consteval", "constinit", "const_cast", "co_await", "co_return", "co_yield", "decltype", "delete", "dynamic_cast",
    "explicit", "export", "friend", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "operator", "or",
    "or_eq", "private", "protected", "public", "reinterpret_cast", "requires", "static_cast", "template", "this",
    "throw", "try", "typeid", "typename", "using", "virtual", "wchar_t", "xor", "xor_eq",
    // the header's own enum
    "tamberlo_prompt"};

// Why name cannot be an enumerator, or empty when it can.
std::string NameProblem(const std::string& name) {
  if (std::find(std::begin(kKeywords), std::end(kKeywords), name) != std::end(kKeywords)) {
    return "is a keyword of C or C++";
  }
  // _Bool, __LINE__ and the like belong to the compiler.
  if (name.size() >= 2 && name[0] == '_' && (name[1] == '_' || std::isupper(static_cast<unsigned char>(name[1])))) {
    return "is reserved to the compiler (it begins with _ and a capital or a second _)";
  }
  return {};
}

// An empty name fails. The casts matter because bytes of UTF-8 text can be negative as char, which
// isalpha and isalnum do not accept.
bool IsIdentifier(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Line breaks at the ends stay. For two spaces, "ab" and a space, the first kept index is 2 and
// the last is 3, so the length is 3 - 2 + 1 = 2. Without the early return, npos would reach substr
// as a start and make it throw.
std::string Trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string Lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Located(const std::string& label, int line, std::size_t column, const std::string& what) {
  return label + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what;
}

// How many lines text ends: LF, CR LF and CR alone each end one.
int LineEnds(const std::string& text) {
  int ends = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    ends += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
  }
  return ends;
}

// Spreadsheets end a list with rows of commas alone.
bool IsBlank(const Row& row) {
  return std::all_of(row.fields.begin(), row.fields.end(), [](const std::string& f) { return Trimmed(f).empty(); });
}

// A list in another encoding (GBK, UTF-16) would give placeholders that
// speak nonsense and a header that is not UTF-8: refused at the cell that
// shows it first.
void RefuseTextThatIsNotUtf8(const std::vector<Row>& rows, const std::string& label) {
  for (const Row& row : rows) {
    int line = row.line;
    for (std::size_t c = 0; c < row.fields.size(); ++c) {
      if (Utf8Sanitized(row.fields[c]) != row.fields[c]) {
        throw EPromptListError(Located(label, line, c + 1, "the text is not UTF-8 (save the list as UTF-8)"));
      }
      line += LineEnds(row.fields[c]);
    }
  }
}

// A list saved with another separator reads as one column; the hint for
// the cell that shows it, or nullopt.
std::optional<std::string> SeparatorHint(const Row& header, const std::string& label) {
  // ReadColumns asks for this hint only after "number" was not found, so a semicolon or tab in the
  // header of a list that has that column causes no refusal.
  for (std::size_t c = 0; c < header.fields.size(); ++c) {
    for (const auto& [separator, name] : {std::pair{';', "';'"}, std::pair{'\t', "tabs"}}) {
      if (header.fields[c].find(separator) == std::string::npos) continue;
      return Located(label, header.line, c + 1,
                     std::string("the list is separated by ") + name + ": save it with commas");
    }
  }
  return std::nullopt;
}

// The header row's column names, in small letters, to their indices.
// Throws at the first name given twice or the first column missing.
// Columns without a name (a spreadsheet's stray cells) are left alone.
std::map<std::string, std::size_t> ReadColumns(const Row& header, const std::string& label) {
  std::map<std::string, std::size_t> columns;
  for (std::size_t c = 0; c < header.fields.size(); ++c) {
    const std::string name = Trimmed(header.fields[c]);
    if (name.empty()) continue;
    // emplace keeps the first entry and reports the clash. The key is in small letters, so Number
    // and number are the same column.
    if (!columns.emplace(Lowercase(name), c).second) {
      throw EPromptListError(Located(label, header.line, c + 1, "column \"" + name + "\" is named twice"));
    }
  }
  // The place where a missing column would stand: with three header fields the fault is reported
  // at column 4.
  const std::size_t past = header.fields.size() + 1;
  if (!columns.contains("number")) {
    throw EPromptListError(
        SeparatorHint(header, label).value_or(Located(label, header.line, past, "there is no column \"number\"")));
  }
  if (!columns.contains("name")) {
    throw EPromptListError(Located(label, header.line, past, "there is no column \"name\""));
  }
  return columns;
}

}  // namespace

// A language whose word is w has the columns w, w_text and w_speech. ReadColumns stores names in
// small letters, so a word with a capital in it would not be found.
std::string RecordingColumn(std::uint8_t language) { return LanguageOf(language).word; }
std::string TextColumn(std::uint8_t language) { return RecordingColumn(language) + "_text"; }
std::string SpeechColumn(std::uint8_t language) { return RecordingColumn(language) + "_speech"; }

namespace {

// A mistake where it is; column counted from 1.
struct Mistake {
  int line = 0;
  std::size_t column = 0;
  std::string what;
};
using Mistakes = std::vector<Mistake>;

// A language's columns, counted from 0; nullopt for those the list lacks.
struct LanguageColumns {
  std::optional<std::size_t> recording;
  std::optional<std::size_t> text;
  std::optional<std::size_t> speech;
};

std::map<std::uint8_t, LanguageColumns> FindLanguageColumns(const std::map<std::string, std::size_t>& columns) {
  const auto column = [&](const std::string& name) -> std::optional<std::size_t> {
    const auto found = columns.find(name);
    if (found == columns.end()) return std::nullopt;
    return found->second;
  };
  std::map<std::uint8_t, LanguageColumns> found;
  for (const Language& language : kLanguages) {
    const LanguageColumns own{column(RecordingColumn(language.code)), column(TextColumn(language.code)),
                              column(SpeechColumn(language.code))};
    // One of the three columns is enough to make the language part of the list.
    // LanguagesInColumnOrder relies on this to find at least one index in each entry.
    if (own.recording || own.text || own.speech) found.emplace(language.code, own);
  }
  return found;
}

// The list's languages in the order of their first column.
std::vector<std::uint8_t> LanguagesInColumnOrder(const std::map<std::uint8_t, LanguageColumns>& columns) {
  std::vector<std::pair<std::size_t, std::uint8_t>> first;
  for (const auto& [code, own] : columns) {
    // SIZE_MAX stands for an absent column, so that it loses to a real index: no recording, text
    // at 4 and speech at 2 give 2.
    first.emplace_back(
        std::min({own.recording.value_or(SIZE_MAX), own.text.value_or(SIZE_MAX), own.speech.value_or(SIZE_MAX)}), code);
  }
  std::sort(first.begin(), first.end());
  std::vector<std::uint8_t> languages;
  for (const auto& [column, code] : first) languages.push_back(code);
  return languages;
}

// Reads the rows below the header row into the table, collecting every
// mistake that is no single language's with its line and column.
class RowReader {
 public:
  // ReadColumns must have made sure of "number" and "name", or at would throw. The reader keeps
  // references to table and mistakes, so both must outlive it. Column positions put into the table
  // count from 1, for messages, while the reader's own indices count from 0.
  RowReader(const std::map<std::string, std::size_t>& columns, ListTable& table, Mistakes& mistakes)
      : table_(table), mistakes_(mistakes), languageColumns_(FindLanguageColumns(columns)) {
    numberColumn_ = columns.at("number");
    nameColumn_ = columns.at("name");
    table.nameColumn = nameColumn_ + 1;
    table.languages = LanguagesInColumnOrder(languageColumns_);
    for (const auto& [code, own] : languageColumns_) {
      if (own.recording) table.recordingColumns.emplace(code, *own.recording + 1);
    }
  }

  // The row must have as many fields as the header, since Cell indexes without a check; ReadTable
  // tests this first. A row with a bad number or name still joins the table, so PromptOf can
  // report its other mistakes in the same run.
  void Read(const Row& row) {
    ListRow read;
    read.line = row.line;
    ReadNumber(row, read);
    ReadName(row, read);
    for (const auto& [code, own] : languageColumns_) {
      read.cells.emplace(code, LanguageCells{Cell(row, own.recording), Cell(row, own.text), Cell(row, own.speech)});
    }
    table_.rows.push_back(std::move(read));
  }

  void Mistake(const Row& row, std::size_t column, const std::string& what) {
    mistakes_.push_back({row.line, column + 1, what});
  }

 private:
  static std::string Cell(const Row& row, std::optional<std::size_t> column) {
    return column ? Trimmed(row.fields[*column]) : std::string();
  }

  void ReadNumber(const Row& row, ListRow& read) {
    const std::string text = Cell(row, numberColumn_);
    // At most three digits keep stoi from overflowing, and signs are refused, so -1 and +5 fail
    // before a conversion is tried.
    const bool digits = !text.empty() && text.size() <= 3 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(text) > kMaxRecordingNumber) {
      Mistake(row, numberColumn_,
              "number \"" + EscapeControlCharacters(text) + "\" is not a whole number from 0 to 255");
      return;
    }
    read.number = std::stoi(text);
    // The key is the value and not its spelling, so 7 and 007 clash. emplace leaves the first line
    // in place, so a third use is reported against that line too.
    if (const auto [at, fresh] = numbers_.emplace(read.number, row.line); !fresh) {
      Mistake(row, numberColumn_, "number " + text + " is already used on line " + std::to_string(at->second));
    }
  }

  void ReadName(const Row& row, ListRow& read) {
    read.name = Cell(row, nameColumn_);
    // The tests form a chain, so a name gets one mistake at most, and a refused name is not
    // remembered: "for" on two lines is reported twice as a keyword, not as a repeat. Names that
    // differ in case are different, as in C.
    if (!IsIdentifier(read.name)) {
      Mistake(row, nameColumn_, "name \"" + EscapeControlCharacters(read.name) + "\" is not a C identifier");
    } else if (const std::string problem = NameProblem(read.name); !problem.empty()) {
      Mistake(row, nameColumn_, "name " + read.name + " " + problem);
    } else if (const auto [at, fresh] = names_.emplace(read.name, row.line); !fresh) {
      Mistake(row, nameColumn_, "name " + read.name + " is already used on line " + std::to_string(at->second));
    }
  }

  ListTable& table_;
  Mistakes& mistakes_;
  std::map<std::uint8_t, LanguageColumns> languageColumns_;
  std::size_t numberColumn_ = 0;
  std::size_t nameColumn_ = 0;
  std::map<std::int32_t, int> numbers_;  // to the line that used them first
  std::map<std::string, int> names_;
};

// The table of a list, every mistake that is no single language's added
// to mistakes; throws at once for a list whose rows cannot be read at all.
ListTable ReadTable(std::string_view csv, const std::string& label, const std::filesystem::path& folder,
                    Mistakes& mistakes) {
  // The mark has to go before parsing, or it would stick to the first column's name and "number"
  // would not be recognised there.
  if (csv.substr(0, 3) == "\xEF\xBB\xBF") csv.remove_prefix(3);  // a byte order mark some editors write
  std::vector<Row> rows = ReadRows(csv, label);
  // Done before the header is taken, so blank rows above it are passed over. The rows that remain
  // still carry their own line numbers.
  std::erase_if(rows, IsBlank);
  RefuseTextThatIsNotUtf8(rows, label);
  if (rows.empty()) throw EPromptListError(label + ":1:1: the list is empty; its first row names the columns");
  const Row& header = rows.front();
  const std::map<std::string, std::size_t> columns = ReadColumns(header, label);
  if (rows.size() == 1) throw EPromptListError(label + ": the list has no prompts, only its header row");

  ListTable table;
  table.label = label;
  table.folder = folder;
  table.columnCount = header.fields.size();
  RowReader reader(columns, table, mistakes);
  for (auto row = rows.begin() + 1; row != rows.end(); ++row) {
    if (row->fields.size() == header.fields.size()) {
      reader.Read(*row);
    } else {
      // Points at the first field that is lacking or too many: under a header of 5, a row of 3
      // fields gives column 4 and a row of 7 gives column 6. Such a row stays out of the table.
      reader.Mistake(*row, std::min(row->fields.size(), header.fields.size()),
                     "the row has " + std::to_string(row->fields.size()) + " fields, the header " +
                         std::to_string(header.fields.size()));
    }
  }
  return table;
}

// Throws every mistake, one per line in the order of the list.
void ThrowMistakes(Mistakes mistakes, const std::string& label) {
  if (mistakes.empty()) return;
  // ReadTable's mistakes are collected before PromptOf's, so they must be sorted into one order.
  // Being stable, the sort keeps two mistakes at the same place in the order they were found.
  std::stable_sort(mistakes.begin(), mistakes.end(), [](const Mistake& a, const Mistake& b) {
    return std::pair(a.line, a.column) < std::pair(b.line, b.column);
  });
  std::string text;
  for (const Mistake& mistake : mistakes) {
    text += (text.empty() ? "" : "\n") + Located(label, mistake.line, mistake.column, mistake.what);
  }
  throw EPromptListError(text);
}

// Takes the texts of the row's other languages along with the one being built, because
// FirmwareHeader writes them beside the enumerator and its output must not depend on the language
// built.
std::map<std::uint8_t, std::string> WrittenTexts(const ListRow& row) {
  std::map<std::uint8_t, std::string> texts;
  for (const auto& [code, cells] : row.cells) {
    if (!cells.text.empty()) texts.emplace(code, cells.text);
  }
  return texts;
}

// The prompt of row for language, adding the language's mistakes.
Prompt PromptOf(const ListTable& table, const ListRow& row, std::uint8_t language, Mistakes& mistakes) {
  // A language without columns in the list gets empty cells, so each row then yields the mistake
  // about having neither a recording nor a text.
  const auto own = row.cells.find(language);
  const LanguageCells cells = own == row.cells.end() ? LanguageCells{} : own->second;
  const auto recordingColumn = table.recordingColumns.find(language);
  Prompt prompt{
      row.line,         row.number, row.name, {}, cells.text, cells.speech.empty() ? cells.text : cells.speech,
      WrittenTexts(row)};
  // A speech cell alone is not enough. Without a recording column the mistake is placed one past
  // the last column: 5 in a list of 4.
  if (cells.recording.empty() && cells.text.empty()) {
    mistakes.push_back(
        {row.line, recordingColumn == table.recordingColumns.end() ? table.columnCount + 1 : recordingColumn->second,
         "the row has neither a recording nor a text for " + RecordingColumn(language)});
  }
  if (!cells.recording.empty()) {
    prompt.recording = RecordingPath(cells.recording);
    if (const std::string problem = RecordingProblem(table.folder, prompt.recording); !problem.empty()) {
      // The iterator is valid here: a recording cell can be filled only if the language has a
      // recording column, and RowReader's constructor entered that column in recordingColumns.
      mistakes.push_back({row.line, recordingColumn->second, problem});
    }
  }
  return prompt;
}

}  // namespace

// Given as char8_t, the bytes are read as UTF-8 on every platform; a plain string would be read in
// the system's code page on Windows.
std::filesystem::path RecordingPath(const std::string& cell) {
  return std::filesystem::path(std::u8string(cell.begin(), cell.end()));
}

std::string RecordingProblem(const std::filesystem::path& folder, const std::filesystem::path& recording) {
  std::error_code ec;
  // With ec a failed lookup gives a status instead of an exception and ends in one of the messages
  // below. Symbolic links are followed, and an absolute recording path replaces folder in the
  // join.
  const auto status = std::filesystem::status(folder / recording, ec);
  const std::string named = "recording \"" + DisplayText(recording) + "\" ";
  if (!std::filesystem::exists(status)) return named + "does not exist in " + FullPathText(folder);
  if (std::filesystem::is_directory(status)) return named + "is a folder, not a recording";
  if (!std::filesystem::is_regular_file(status)) return named + "is not a regular file";
  return {};
}

ListTable ParseListTable(std::string_view csv, const std::string& label, const std::filesystem::path& folder) {
  Mistakes mistakes;
  ListTable table = ReadTable(csv, label, folder, mistakes);
  ThrowMistakes(std::move(mistakes), label);
  return table;
}

PromptList ParsePromptList(std::string_view csv, const std::string& label, const std::filesystem::path& folder,
                           std::uint8_t language) {
  Mistakes mistakes;
  const ListTable table = ReadTable(csv, label, folder, mistakes);
  const auto recordingColumn = table.recordingColumns.find(language);
  PromptList list{label,
                  folder,
                  table.nameColumn,
                  recordingColumn == table.recordingColumns.end() ? 1 : recordingColumn->second,
                  {}};
  // ReadTable's mistakes are not thrown yet: PromptOf adds those of the chosen language to the
  // same vector, and one message shows both kinds.
  for (const ListRow& row : table.rows) list.prompts.push_back(PromptOf(table, row, language, mistakes));
  ThrowMistakes(std::move(mistakes), label);
  return list;
}

namespace {

std::pair<std::string, std::filesystem::path> ReadListFile(const std::filesystem::path& file) {
  const std::vector<std::uint8_t> bytes = ReadWholeFile(file, kMaxListBytes);
  // Recordings are looked up relative to the list's folder. A bare file name has an empty parent
  // path, which becomes "." here.
  return {std::string(bytes.begin(), bytes.end()), file.parent_path().empty() ? "." : file.parent_path()};
}

}  // namespace

ListTable ReadListTable(const std::filesystem::path& file) {
  const auto [csv, folder] = ReadListFile(file);
  return ParseListTable(csv, DisplayText(file), folder);
}

PromptList ReadPromptList(const std::filesystem::path& file, std::uint8_t language) {
  const auto [csv, folder] = ReadListFile(file);
  return ParsePromptList(csv, DisplayText(file), folder, language);
}

}  // namespace tamberlo::prompts
