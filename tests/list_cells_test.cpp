// Setting one recording cell of a prompt list: only that cell's bytes
// change (or, where the list lacks the column, one cell at the end of each
// row), whatever the list's line ends, quoting and byte order mark.

#include "tamberlo/list_cells.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/settings.h"

namespace tamberlo::prompts {
namespace {

using testing::CaseLabel;
using testing::MessageOf;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// One list text and the single cell to set in it. The row is found by prompt name and the column
// by language, so a case needs no row or column index.
struct CellCase {
  const char* label;
  const char* before;
  const char* name;
  // Picks the column: kLanguageEnglish sets the cell under "english", kLanguageChinese the one
  // under "chinese". The _text columns beside them must stay as they are.
  std::uint8_t language;
  // The bare value, before any quoting for CSV; an empty string empties the cell.
  const char* cell;
  const char* after;  // written by hand
};

class RecordingCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(RecordingCell, ChangesOnlyThatCell) {
  const CellCase& c = GetParam();
  // The whole text is compared, so a changed line end, a lost byte order mark or requoting in
  // another cell fails the case. The file name is only passed along: no such file is created here.
  EXPECT_EQ(WithRecordingCell(c.before, "prompts.csv", c.name, c.language, c.cell), c.after);
}

// Where the column is added, each row grows by one comma, even the blank row: ",,," becomes
// ",,,,", and the last row "2,BYE,Bye," becomes "2,BYE,Bye,," with still no line end. A wholly
// empty line, as between HELLO and BYE in the capitals case, gets nothing. A line break inside
// quotes does not end a row, so B is still found after A's two-line text. The new cell is quoted
// only if it needs it: "en/old.wav" loses its quotes, while a value holding a comma and quotes
// gains them, its inner quotes doubled.
INSTANTIATE_TEST_SUITE_P(
    Lists, RecordingCell,
    ::testing::Values(
        CellCase{"empty_cell_set", "number,name,english,english_text\n1,HELLO,,Hello\n2,BYE,,Bye\n", "BYE",
                 kLanguageEnglish, "takes/english/BYE-1.wav",
                 "number,name,english,english_text\n1,HELLO,,Hello\n2,BYE,takes/english/BYE-1.wav,Bye\n"},
        CellCase{"crlf_bom_and_quotes_kept",
                 "\xEF\xBB\xBFnumber,name,english,english_text\r\n"
                 "1,HELLO,\"en/old.wav\",\"Hello, you\"\r\n2,BYE,bye.wav,\"Say \"\"bye\"\"\"\r\n",
                 "HELLO", kLanguageEnglish, "takes/english/HELLO-3.wav",
                 "\xEF\xBB\xBFnumber,name,english,english_text\r\n"
                 "1,HELLO,takes/english/HELLO-3.wav,\"Hello, you\"\r\n2,BYE,bye.wav,\"Say \"\"bye\"\"\"\r\n"},
        CellCase{"column_added_with_cr_ends_and_no_final_line_end",
                 "number,name,english_text,chinese\r1,HELLO,Hello,zh/1.wav\r,,,\r2,BYE,Bye,", "HELLO", kLanguageEnglish,
                 "takes/english/HELLO-1.wav",
                 "number,name,english_text,chinese,english\r1,HELLO,Hello,zh/1.wav,takes/english/HELLO-1.wav\r,,,,\r"
                 "2,BYE,Bye,,"},
        CellCase{"column_added_with_crlf_ends", "number,name,english_text\r\n1,HELLO,Hello\r\n2,BYE,Bye\r\n", "BYE",
                 kLanguageEnglish, "takes/english/BYE-1.wav",
                 "number,name,english_text,english\r\n1,HELLO,Hello,\r\n2,BYE,Bye,takes/english/BYE-1.wav\r\n"},
        CellCase{"column_in_capitals_with_blanks_around_the_cell",
                 "Number , Name ,English\n7,HELLO,  en/a.wav  \n\n8,BYE,en/b.wav\n", "HELLO", kLanguageEnglish,
                 "takes/english/HELLO-2.wav",
                 "Number , Name ,English\n7,HELLO,takes/english/HELLO-2.wav\n\n8,BYE,en/b.wav\n"},
        CellCase{"cell_emptied_in_a_row_after_a_text_of_two_lines",
                 "number,name,chinese_text,chinese\n1,A,\"line one\nline two\",x.wav\n2,B,b,takes/chinese/B-4.wav\n",
                 "B", kLanguageChinese, "",
                 "number,name,chinese_text,chinese\n1,A,\"line one\nline two\",x.wav\n2,B,b,\n"},
        CellCase{"cell_that_needs_quotes_is_quoted", "number,name,english\n1,A,\n", "A", kLanguageEnglish,
                 "takes/english/a, \"b\".wav", "number,name,english\n1,A,\"takes/english/a, \"\"b\"\".wav\"\n"}),
    CaseLabel{});

TEST(RecordingCell, OfAPromptTheListHasNotIsRefused) {
  EXPECT_EQ(MessageOf([] { WithRecordingCell("number,name,english\n1,A,\n", "p.csv", "B", kLanguageEnglish, "x"); }),
            "p.csv: the list has no prompt B");
}

// What the studio meets on disk: the list saved by a spreadsheet since it
// was read, and a read-only list. Neither is overwritten.
TEST(WriteRecordingCell, WritesTheFileAndRefusesAListChangedOrReadOnly) {
  const TempDir folder;
  const std::filesystem::path list = folder / "prompts.csv";
  // The text a caller holds from its last reading; each write hands it back to be compared with
  // what is on disk.
  const std::string read = "number,name,english\r\n1,A,\r\n";
  WriteText(list, read);
  // The returned text equals the file's new content, so it can serve as the text read for a next
  // write.
  EXPECT_EQ(WriteRecordingCell(list, read, "A", kLanguageEnglish, "takes/english/A-1.wav"),
            "number,name,english\r\n1,A,takes/english/A-1.wav\r\n");
  EXPECT_EQ(ReadText(list), "number,name,english\r\n1,A,takes/english/A-1.wav\r\n");

  const std::string saved = "number,name,english\r\n1,A,mine.wav\r\n";
  WriteText(list, saved);
  EXPECT_EQ(MessageOf([&] { WriteRecordingCell(list, read, "A", kLanguageEnglish, "takes/english/A-2.wav"); }),
            "The prompt list \"" + list.string() +
                "\" was changed by another program since it was read; it was not overwritten");
  // The type is checked as well as the message, so that a caller can tell a changed list from
  // other failures.
  EXPECT_THROW(WriteRecordingCell(list, read, "A", kLanguageEnglish, "x"), EListChangedError);
  EXPECT_EQ(ReadText(list), saved);

  // Replaces all permissions, leaving none to write. The next call passes the saved text, which
  // matches the disk, so the refusal can only come from the list being read-only.
  std::filesystem::permissions(list, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  EXPECT_EQ(MessageOf([&] { WriteRecordingCell(list, saved, "A", kLanguageEnglish, "takes/english/A-2.wav"); }),
            "The prompt list \"" + list.string() +
                "\" is read-only: its recording cells cannot be set until it may be written");
  EXPECT_EQ(ReadText(list), saved);
  // Neither the write that succeeded nor the refused ones may leave another file beside the list.
  EXPECT_EQ(testing::FolderEntries(folder.path()), std::vector<std::string>{"prompts.csv"});
}

}  // namespace
}  // namespace tamberlo::prompts
