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

std::vector<Row> ReadRows(std::string_view csv, const std::string& label) {
  csv_parser parser{};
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

bool IsIdentifier(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string Trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

}  // namespace

std::string RecordingColumn(std::uint8_t language) { return LanguageOf(language).word; }
std::string TextColumn(std::uint8_t language) { return RecordingColumn(language) + "_text"; }

PromptList ParsePromptList(std::string_view csv, const std::string& label, const std::filesystem::path& folder,
                           std::uint8_t language) {
  if (csv.substr(0, 3) == "\xEF\xBB\xBF") csv.remove_prefix(3);  // a byte order mark some editors write
  const std::vector<Row> rows = ReadRows(csv, label);
  std::vector<std::string> mistakes;
  const auto mistake = [&](int line, std::size_t column, const std::string& what) {
    mistakes.push_back(label + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
  };
  if (rows.empty()) throw EPromptListError(label + ":1:1: the list is empty; its first row names the columns");

  std::map<std::string, std::size_t> columns;
  for (std::size_t c = 0; c < rows[0].fields.size(); ++c) {
    const std::string name = Trimmed(rows[0].fields[c]);
    if (!columns.emplace(name, c).second) mistake(rows[0].line, c + 1, "column \"" + name + "\" is named twice");
  }
  const auto column = [&](const std::string& name) -> std::optional<std::size_t> {
    const auto found = columns.find(name);
    if (found == columns.end()) return std::nullopt;
    return found->second;
  };
  const auto numberColumn = column("number");
  const auto nameColumn = column("name");
  const auto recordingColumn = column(RecordingColumn(language));
  const auto textColumn = column(TextColumn(language));
  if (!numberColumn) mistake(rows[0].line, rows[0].fields.size() + 1, "there is no column \"number\"");
  if (!nameColumn) mistake(rows[0].line, rows[0].fields.size() + 1, "there is no column \"name\"");
  if (!mistakes.empty()) throw EPromptListError(mistakes.front());

  PromptList list;
  list.label = label;
  list.folder = folder;
  list.nameColumn = *nameColumn + 1;
  std::map<std::uint8_t, std::size_t> textColumns;
  for (const Language& other : kLanguages) {
    if (const auto c = column(TextColumn(other.code))) textColumns.emplace(other.code, *c);
  }
  std::map<std::int32_t, int> numbers;
  std::map<std::string, int> names;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const Row& row = rows[r];
    if (row.fields.size() != rows[0].fields.size()) {
      mistake(row.line, std::min(row.fields.size(), rows[0].fields.size()) + 1,
              "the row has " + std::to_string(row.fields.size()) + " fields, the header " +
                  std::to_string(rows[0].fields.size()));
      continue;
    }
    const auto cell = [&](std::optional<std::size_t> c) { return c ? Trimmed(row.fields[*c]) : std::string(); };
    Prompt prompt;
    prompt.line = row.line;
    const std::string numberText = cell(numberColumn);
    const bool digits = !numberText.empty() && numberText.size() <= 3 &&
                        std::all_of(numberText.begin(), numberText.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(numberText) > kMaxRecordingNumber) {
      mistake(row.line, *numberColumn + 1,
              "number \"" + EscapeControlCharacters(numberText) + "\" is not a whole number from 0 to 255");
    } else {
      prompt.number = std::stoi(numberText);
      if (const auto [at, fresh] = numbers.emplace(prompt.number, row.line); !fresh) {
        mistake(row.line, *numberColumn + 1,
                "number " + numberText + " is already used on line " + std::to_string(at->second));
      }
    }
    prompt.name = cell(nameColumn);
    if (!IsIdentifier(prompt.name)) {
      mistake(row.line, *nameColumn + 1, "name \"" + EscapeControlCharacters(prompt.name) + "\" is not a C identifier");
    } else if (const std::string problem = NameProblem(prompt.name); !problem.empty()) {
      mistake(row.line, *nameColumn + 1, "name " + prompt.name + " " + problem);
    } else if (const auto [at, fresh] = names.emplace(prompt.name, row.line); !fresh) {
      mistake(row.line, *nameColumn + 1,
              "name " + prompt.name + " is already used on line " + std::to_string(at->second));
    }
    const std::string recording = cell(recordingColumn);
    prompt.text = cell(textColumn);
    for (const auto& [code, c] : textColumns) {
      if (std::string text = Trimmed(row.fields[c]); !text.empty()) prompt.texts.emplace(code, std::move(text));
    }
    if (recording.empty() && prompt.text.empty()) {
      mistake(row.line, (recordingColumn ? *recordingColumn : row.fields.size()) + 1,
              "the row has neither a recording nor a text for " + RecordingColumn(language));
    }
    if (!recording.empty()) {
      prompt.recording = std::filesystem::path(std::u8string(recording.begin(), recording.end()));
      std::error_code ec;
      if (!std::filesystem::exists(folder / prompt.recording, ec)) {
        mistake(row.line, *recordingColumn + 1,
                "recording \"" + DisplayText(prompt.recording) + "\" does not exist in " + FullPathText(folder));
      }
    }
    list.prompts.push_back(std::move(prompt));
  }
  if (!mistakes.empty()) {
    std::string text = mistakes.front();
    for (std::size_t i = 1; i < mistakes.size(); ++i) text += "\n" + mistakes[i];
    throw EPromptListError(text);
  }
  return list;
}

PromptList ReadPromptList(const std::filesystem::path& file, std::uint8_t language) {
  const std::vector<std::uint8_t> bytes = ReadWholeFile(file, kMaxListBytes);
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  return ParsePromptList(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), DisplayText(file),
                         folder, language);
}

}  // namespace tamberlo::prompts
