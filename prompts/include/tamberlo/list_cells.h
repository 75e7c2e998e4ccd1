#pragma once

// Writing one cell of a prompt list back: a language's recording cell of
// one prompt, set in the list's own text with every other byte as it was
// (line ends, quoting, the byte order mark, column order, the other cells
// and rows), so that a spreadsheet or a diff sees only that cell change.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tamberlo/errors.h"

namespace tamberlo::prompts {

// The list on disk is not the one that was read: another program (a
// spreadsheet) saved it meanwhile. Nothing was written.
class EListChangedError : public Exception {
 public:
  using Exception::Exception;
};

// The list's text with the recording cell of prompt name in language set
// to cell (empty: the cell emptied), quoted only where the text needs it.
// A list without the language's recording column gets it as its last
// column, named by RecordingColumn, with an empty cell in every other row.
// label names the list in messages. Throws EPromptListError for a list
// that cannot be read, or has no prompt of that name.
std::string WithRecordingCell(std::string_view csv, const std::string& label, const std::string& name,
                              std::uint8_t language, const std::string& cell);

// Sets that cell in the list file and returns the text written. The file
// is replaced in one step (see SaveBuffer), and refused when it is
// read-only, or when its bytes are no longer read, the text it held when
// it was read (EListChangedError): a list saved meanwhile by another
// program is never overwritten.
std::string WriteRecordingCell(const std::filesystem::path& file, std::string_view read, const std::string& name,
                               std::uint8_t language, const std::string& cell);

// A list file's bytes, to read it by and to compare against on the next
// write.
std::string ReadListText(const std::filesystem::path& file);

}  // namespace tamberlo::prompts
