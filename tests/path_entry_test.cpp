// The installer's PATH changes: one whole entry added or removed, every
// other character of the user's value kept.
#include "path_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tamberlo/errors.h"

namespace tamberlo {
namespace {

// Written without a trailing backslash; the rows that test one put it on the value or on the
// folder themselves.
const std::wstring kFolder = LR"(C:\Program Files\Tamberlo)";
// Folders whose names hold the installed folder's but are other entries.
const std::wstring kNeighbours = LR"(C:\Tools;C:\Program Files\Tamberlo-old\bin;C:\Program Files\Tamberlo\plugins)";

// One row serves both directions: the PATH value before, the folder asked for, and what the call
// must return.
struct Change {
  const char* name;
  std::wstring before;
  std::wstring folder;
  // Nothing and an empty string differ: removing the only entry returns L"", a new empty value,
  // while removing from an already empty value returns nothing.
  std::optional<std::wstring> after;  // nothing when the value is to stay as it is
};

// GoogleTest finds this by argument-dependent lookup and names a failing row by it instead of
// dumping the struct's bytes.
void PrintTo(const Change& row, std::ostream* out) { *out << row.name; }
// These names become part of the test names, so each must be unique within its suite and hold only
// letters, digits and underscores.
std::string RowName(const testing::TestParamInfo<Change>& info) { return info.param.name; }

class PathWithEntryTest : public testing::TestWithParam<Change> {};

TEST_P(PathWithEntryTest, AddsOneWholeEntryOnlyWhenMissing) {
  const Change& row = GetParam();
  EXPECT_EQ(PathWithEntry(row.before, row.folder), row.after);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PathWithEntryTest,
    testing::Values(Change{"EmptyValueGetsTheFolderAlone", L"", kFolder, kFolder},
                    Change{"AppendedAfterTheLastEntry", LR"(%SystemRoot%\system32;%SystemRoot%)", kFolder,
                           LR"(%SystemRoot%\system32;%SystemRoot%;C:\Program Files\Tamberlo)"},
                    Change{"NeighboursAreOtherEntries", kNeighbours, kFolder, kNeighbours + L";" + kFolder},
                    Change{"LongerNameIsAnotherEntry", LR"(C:\Program Files\Tamberlo2)", kFolder,
                           LR"(C:\Program Files\Tamberlo2;C:\Program Files\Tamberlo)"},
                    Change{"EmptyEntriesAndTrailingSeparatorKept", LR"(C:\A;;C:\B;)", kFolder,
                           LR"(C:\A;;C:\B;;C:\Program Files\Tamberlo)"},
                    Change{"PresentInTheSameCase", LR"(C:\A;C:\Program Files\Tamberlo;C:\B)", kFolder, std::nullopt},
                    Change{"PresentInAnotherCase", LR"(c:\PROGRAM FILES\tamberlo)", kFolder, std::nullopt},
                    Change{"PresentWithATrailingBackslash", LR"(C:\A;C:\Program Files\Tamberlo\)", kFolder,
                           std::nullopt},
                    Change{"FolderGivenWithATrailingBackslash", kFolder, kFolder + L"\\", std::nullopt},
                    Change{"LettersBeyondAsciiCompareExactly",
                           LR"(C:\Users\J)"
                           L"\u00f6"
                           LR"(rg\Tamberlo)",
                           LR"(c:\users\j)"
                           L"\u00f6"
                           LR"(RG\TAMBERLO)",
                           std::nullopt}),
    RowName);

class PathWithoutEntryTest : public testing::TestWithParam<Change> {};

TEST_P(PathWithoutEntryTest, RemovesExactlyThatEntry) {
  const Change& row = GetParam();
  EXPECT_EQ(PathWithoutEntry(row.before, row.folder), row.after);
}

// One separator goes with the entry, so the empty entries around it stay: "C:\A;;folder;" becomes
// "C:\A;;". Of two equal entries the last goes, which is where adding puts one.
INSTANTIATE_TEST_SUITE_P(
    Rows, PathWithoutEntryTest,
    testing::Values(Change{"OnlyEntryLeavesNothing", kFolder, kFolder, L""},
                    Change{"FirstTakesTheSeparatorAfterIt", kFolder + LR"(;C:\A)", kFolder, LR"(C:\A)"},
                    Change{"MiddleTakesOneSeparator", LR"(C:\A;C:\Program Files\Tamberlo;C:\B)", kFolder,
                           LR"(C:\A;C:\B)"},
                    Change{"LastTakesTheSeparatorBeforeIt", kNeighbours + L";" + kFolder, kFolder, kNeighbours},
                    Change{"AnotherCaseAndATrailingBackslash", LR"(C:\A;c:\program files\TAMBERLO\;C:\B)", kFolder,
                           LR"(C:\A;C:\B)"},
                    Change{"NeighboursAloneStay", kNeighbours, kFolder, std::nullopt},
                    Change{"EmptyEntriesKept", LR"(C:\A;;C:\Program Files\Tamberlo;)", kFolder, LR"(C:\A;;)"},
                    Change{"OnlyTheLastOfTwo", LR"(C:\Program Files\Tamberlo;C:\A;C:\Program Files\Tamberlo)", kFolder,
                           LR"(C:\Program Files\Tamberlo;C:\A)"},
                    Change{"EmptyValueStays", L"", kFolder, std::nullopt}),
    RowName);

// A PATH past the 1,024 characters an installer's string holds, with variables,
// empty entries and the neighbours, each added to and taken away again.
TEST(PathEntry, AddingThenRemovingGivesBackEveryCharacter) {
  std::wstring longPath = LR"(%SystemRoot%\system32;%SystemRoot%;;)" + kNeighbours;
  // Each turn adds 35 characters and the number's digits, 1,470 over the 40 turns, so the length
  // asserted below is passed by this loop alone.
  for (int i = 0; i < 40; ++i) longPath += LR"(;C:\Program Files\Some Vendor\Tool )" + std::to_wstring(i);
  ASSERT_GT(longPath.size(), 1300u);
  // The values that begin or end with a separator check that removal takes the separator that
  // adding put in, not the user's own.
  for (const std::wstring& before : {std::wstring(), longPath, longPath + L";", L";" + longPath}) {
    const std::optional<std::wstring> added = PathWithEntry(before, kFolder);
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, before.empty() ? kFolder : before + L";" + kFolder);
    EXPECT_EQ(PathWithEntry(*added, kFolder), std::nullopt) << "a second install adds it again";
    EXPECT_EQ(PathWithoutEntry(*added, kFolder), before);
  }
}

// An empty folder must throw rather than match the empty entry in "C:\A;;C:\B"; a lone backslash
// is nothing but the trailing one that comparison ignores; a folder with a semicolon would read as
// two entries.
TEST(PathEntry, RefusesWhatCannotBeAnEntry) {
  for (const std::wstring& folder : {std::wstring(), std::wstring(L"\\"), std::wstring(LR"(C:\A;C:\B)")}) {
    EXPECT_THROW(PathWithEntry(LR"(C:\A)", folder), Exception);
    EXPECT_THROW(PathWithoutEntry(LR"(C:\A;;C:\B)", folder), Exception);
  }
}

// The folder and its separator fit exactly, or not at all.
TEST(PathEntry, RefusesToGrowPastAnEnvironmentVariable) {
  // The 1 is the separator: with the 25 characters of kFolder, this value is 26 short of the
  // limit, so adding lands exactly on it and one more character passes it.
  const std::wstring fits(kMaxPathValueLength - 1 - kFolder.size(), L'x');
  EXPECT_EQ(PathWithEntry(fits, kFolder)->size(), kMaxPathValueLength);
  EXPECT_THROW(PathWithEntry(fits + L"x", kFolder), ELimitError);
}

}  // namespace
}  // namespace tamberlo
