/*
 * Checks how the entries of a folder become a name list ordered by recording number and a text
 * listing with one line per name. The first tests hand names straight to the ordering and
 * formatting functions; the fixture tests create real files in a temporary folder, scan it into a
 * list held by the fixture, and read the listing back from disk. That list starts with a stale
 * name and several tests plant an old listing, so a scan that fails or finds nothing must be seen
 * to empty both. Tests that need POSIX names, permissions, links or pipes are compiled only off
 * Windows.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tamberlo/errors.h"
#include "tamberlo/scan.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tamberlo {
namespace {

using testing::MessageOf;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// Each narrow literal is converted to a path, so plain ASCII is used here; names with other
// characters go through testing::Utf8Name, because Windows would read narrow bytes in its own code
// page.
RecordingNames Names(std::initializer_list<const char*> names) {
  RecordingNames out;
  for (const char* name : names) out.emplace_back(name);
  return out;
}

// The order of searchOrder is part of the input: names that share a number must come out in the
// order they went in.
struct OrderCase {
  const char* label;
  RecordingNames searchOrder;
  RecordingNames listed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OrderCase; a failure then shows the label instead of raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.label; }

class OrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderTest, ListsEachNameOnceByRecordingNumber) {
  EXPECT_EQ(OrderByRecordingNumber(GetParam().searchOrder), GetParam().listed);
}

// The sort must be numeric and stable. In leading_zeros_mixed the numbers read 10, 2, 10, 1, 2, so
// 1.wav comes first, 2.wav stays ahead of 02.wav, and 010.wav stays ahead of 10.wav.
INSTANTIATE_TEST_SUITE_P(
    SearchOrders, OrderTest,
    ::testing::Values(
        OrderCase{"numeric_not_textual", Names({"3.wav", "10.wav", "2.wav"}), Names({"2.wav", "3.wav", "10.wav"})},
        OrderCase{"already_ordered", Names({"1.wav", "2.wav", "10.wav"}), Names({"1.wav", "2.wav", "10.wav"})},
        OrderCase{"shared_number_keeps_search_order", Names({"7.wav", "007.wav"}), Names({"7.wav", "007.wav"})},
        OrderCase{"shared_number_other_search_order", Names({"007.wav", "7.wav"}), Names({"007.wav", "7.wav"})},
        OrderCase{"leading_zeros_mixed", Names({"010.wav", "2.wav", "10.wav", "1.wav", "02.wav"}),
                  Names({"1.wav", "2.wav", "02.wav", "010.wav", "10.wav"})},
        OrderCase{"not_only_wav_files", Names({"12", "5.txt"}), Names({"5.txt", "12"})},
        OrderCase{"zero_first", Names({"1.wav", "0.wav"}), Names({"0.wav", "1.wav"})},
        OrderCase{"empty", Names({}), Names({})}),
    testing::CaseLabel());

// Eleven nines do not fit a 32-bit integer, and that name stands before "backup", so the message
// must quote its digits. Thumbs.db has no digits at all, which leaves the quoted text empty.
TEST(Order, FailsOnTheFirstNameInSearchOrderWithoutANumber) {
  try {
    OrderByRecordingNumber(Names({"1.wav", "99999999999.wav", "backup"}));
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'99999999999' is not a valid integer value");
  }
  try {
    OrderByRecordingNumber(Names({"1.wav", "Thumbs.db", "2.wav"}));
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'' is not a valid integer value");
  }
}

TEST(ListingText, OneCrLfLinePerNameWithItsRank) {
  // The rank counts from 0 and is unrelated to the recording number: 2.wav is Record 0 and 10.wav
  // is Record 2.
  EXPECT_EQ(ListingText(Names({"2.wav", "3.wav", "10.wav"})),
            "Record 0,2.wav\r\nRecord 1,3.wav\r\nRecord 2,10.wav\r\n");
  EXPECT_EQ(ListingText(RecordingNames{testing::Utf8Name("5-\xe5\xa3\xb0.wav")}), "Record 0,5-\xe5\xa3\xb0.wav\r\n");
  EXPECT_EQ(ListingText(Names({})), "");
}

// The scanned folder and the listing's folder are kept apart, so the listing never turns up as an
// entry of the scan unless a test arranges it.
class ScanTest : public ::testing::Test {
 protected:
  void Touch(const std::string& name) { WriteText(folder_ / name, "x"); }
  ScanResult Scan() { return ScanRecordingFolder(folder_.path(), items_, listing_); }

  TempDir folder_;
  TempDir work_;
  // Built from work_, so it must be declared after it: members are initialized in declaration
  // order.
  std::filesystem::path listing_ = work_ / "Record-wav.txt";
  // A scan must replace this name, not append to it; otherwise the comparisons of items_ and the
  // checks for an empty list fail.
  RecordingNames items_ = Names({"left over from an earlier scan"});
};

TEST_F(ScanTest, OrdersTheFolderAndWritesTheListing) {
  for (const char* name : {"2.wav", "10.wav", "1.wav"}) Touch(name);
  const ScanResult result = Scan();
  EXPECT_EQ(result.count, 3);
  EXPECT_EQ(result.listingFailure, "");
  EXPECT_EQ(items_, Names({"1.wav", "2.wav", "10.wav"}));
  EXPECT_EQ(ReadText(listing_), "Record 0,1.wav\r\nRecord 1,2.wav\r\nRecord 2,10.wav\r\n");
}

TEST_F(ScanTest, ListsEntriesOfEveryKindAndLongNamesWhole) {
  // A subfolder counts as an entry like a file, and its bare name 12 supplies the number that puts
  // it last.
  std::filesystem::create_directory(folder_ / "12");
  Touch("5.txt");
  // The name is 86 characters long, so a fixed short name buffer would show up as a cut name.
  const std::string longName = "3-" + std::string(80, 'a') + ".wav";
  Touch(longName);
  EXPECT_EQ(Scan().count, 3);
  EXPECT_EQ(items_, Names({longName.c_str(), "5.txt", "12"}));
}

TEST_F(ScanTest, EmptyFolderGivesNoNamesAndAnEmptyListing) {
  WriteText(listing_, "Record 0,old.wav\r\n");
  EXPECT_EQ(Scan().count, 0);
  EXPECT_TRUE(items_.empty());
  EXPECT_EQ(ReadText(listing_), "");
}

// A folder the search cannot open stops the scan with the folder's name and
// the system's reason, so that nobody packs an empty archive by mistake.
struct UnsearchableCase {
  const char* label;
  // A plain function pointer is enough because the lambdas in the table capture nothing; each gets
  // the scratch folder and returns the path to scan.
  std::filesystem::path (*makeFolder)(const std::filesystem::path& scratch);
  std::string reason;
};

void PrintTo(const UnsearchableCase& c, std::ostream* os) { *os << c.label; }

class UnsearchableFolderTest : public ScanTest, public ::testing::WithParamInterface<UnsearchableCase> {};

TEST_P(UnsearchableFolderTest, FailsNamingTheFolderAndLeavesTheListEmpty) {
  // The old listing must be emptied even though the scan throws, so that it cannot be taken for
  // the result of this run.
  WriteText(listing_, "Record 0,old.wav\r\n");
  const std::filesystem::path folder = GetParam().makeFolder(folder_.path());
  // An empty path is reported under the name of the working folder, so that folder is set to a
  // known one before the scan.
  testing::WorkingDirectory cwd(work_.path());
  const std::string message = MessageOf([&] { ScanRecordingFolder(folder, items_, listing_); });
  const std::string shown = folder.empty() ? work_.path().string() : folder.string();
#ifdef _WIN32
  // Which text Windows gives for a file searched as a folder varies.
  if (std::string(GetParam().label) == "plain_file") {
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // system's reason open.
    EXPECT_EQ(message.rfind("Cannot open folder \"" + shown + "\". ", 0), 0u) << message;
  } else {
    EXPECT_EQ(message, "Cannot open folder \"" + shown + "\". " + GetParam().reason);
  }
#else
  EXPECT_EQ(message, "Cannot open folder \"" + shown + "\". " + GetParam().reason);
#endif
  EXPECT_TRUE(items_.empty());
  EXPECT_EQ(ReadText(listing_), "");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnsearchableFolderTest,
    ::testing::Values(UnsearchableCase{"missing", [](const auto& scratch) { return scratch / "missing"; },
                                       testing::NoSuchFolderText()},
                      UnsearchableCase{"empty_path", [](const auto&) { return std::filesystem::path(); },
                                       testing::NoSuchFolderText()},
                      UnsearchableCase{"plain_file",
                                       [](const auto& scratch) {
                                         WriteText(scratch / "file", "x");
                                         return scratch / "file";
                                       },
                                       testing::NotAFolderText()}),
    testing::CaseLabel());

#ifndef _WIN32
TEST_F(ScanTest, FolderWithoutReadPermissionFails) {
  // Root bypasses the permission bits, so the scan would succeed and the expectation below would
  // fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a folder whatever its permissions";
  Touch("1.wav");
  // Execute without read lets the owner pass through the folder but not list its entries.
  std::filesystem::permissions(folder_.path(), std::filesystem::perms::owner_exec);
  EXPECT_EQ(MessageOf([&] { Scan(); }), "Cannot open folder \"" + folder_.path().string() + "\". Permission denied");
  EXPECT_TRUE(items_.empty());
}
#endif

TEST_F(ScanTest, ListingFileInTheScannedFolderIsNotListed) {
  Touch("2.wav");
  Touch("1.wav");
  testing::WorkingDirectory cwd(folder_.path());
  // The first run leaves Record-wav.txt in the folder, and the second meets it as an entry. That
  // name has no digits, so the second run would throw if the scan did not skip its own listing.
  for (int run = 0; run < 2; ++run) {
    const ScanResult result = ScanRecordingFolder(".", items_);
    EXPECT_EQ(result.count, 2);
    EXPECT_EQ(items_, Names({"1.wav", "2.wav"}));
  }
  EXPECT_EQ(ReadText(folder_ / "Record-wav.txt"), "Record 0,1.wav\r\nRecord 1,2.wav\r\n");
  // Any other name without a number still stops the scan.
  Touch("record-wav.txt.bak");
  EXPECT_EQ(MessageOf([&] { ScanRecordingFolder(".", items_); }), "'' is not a valid integer value");
}

TEST_F(ScanTest, ListingOfAnotherFolderIsListedLikeAnyEntry) {
  // Here the listing is written to work_, so the Record-wav.txt in the scanned folder is an
  // ordinary entry, and its lack of a number stops the scan.
  Touch("1.wav");
  Touch("Record-wav.txt");
  EXPECT_EQ(MessageOf([&] { Scan(); }), "'' is not a valid integer value");
}

#ifndef _WIN32
TEST_F(ScanTest, ControlCharactersCannotForgeListingLines) {
  // Written raw, the line feed would end the line early and make the rest look like a genuine
  // entry for Record 99. The listing spells it as the four characters \x0A instead.
  Touch("1\nRecord 99,evil.wav");
  Touch("2\r.wav");
  EXPECT_EQ(Scan().count, 2);
  EXPECT_EQ(items_[0].native().size(), std::string("1\nRecord 99,evil.wav").size());  // opened by its own name
  EXPECT_EQ(ReadText(listing_), "Record 0,1\\x0ARecord 99,evil.wav\r\nRecord 1,2\\x0D.wav\r\n");
}

#endif

TEST_F(ScanTest, WarnsAboutSharedNumbersAndEntriesLeftOut) {
  Touch("7.wav");
  Touch("007.wav");
  Touch("8.wav");
  const ScanResult shared = Scan();
  ASSERT_EQ(shared.warnings.size(), 1u);
  EXPECT_NE(shared.warnings[0].find("share recording number 7"), std::string::npos) << shared.warnings[0];
  EXPECT_NE(shared.warnings[0].find("\"7.wav\""), std::string::npos);
  EXPECT_NE(shared.warnings[0].find("\"007.wav\""), std::string::npos);
  EXPECT_EQ(shared.count, 3);  // each is still listed

  TempDir big;
  // 100 to 600 makes 501 files, one over the limit of 500. The numbers all differ, so the single
  // warning can only concern the entry left out.
  for (int i = 100; i < 601; ++i) WriteText(big / (std::to_string(i) + ".wav"), "x");
  RecordingNames names;
  const ScanResult many = ScanRecordingFolder(big.path(), names, listing_);
  EXPECT_EQ(many.count, 500);
  std::set<std::string> listed;
  // Which entry is dropped depends on the order the file system returns, so the test works it out
  // from the names that did arrive.
  for (const auto& name : names) listed.insert(name.string());
  std::string leftOut;
  for (int i = 100; i < 601; ++i) {
    if (!listed.count(std::to_string(i) + ".wav")) leftOut = std::to_string(i) + ".wav";
  }
  ASSERT_EQ(many.warnings.size(), 1u);
  EXPECT_NE(many.warnings[0].find("has 501 entries"), std::string::npos) << many.warnings[0];
  EXPECT_NE(many.warnings[0].find("\"" + leftOut + "\""), std::string::npos) << many.warnings[0];
}

#ifndef _WIN32
TEST_F(ScanTest, ListingNeverFollowsALinkNorWaitsOnAPipe) {
  Touch("1.wav");
  WriteText(work_ / "victim", "precious");
  // Opening the listing through this link would overwrite the victim. The refusal is reported in
  // listingFailure, while the scan itself still succeeds.
  std::filesystem::create_symlink(work_ / "victim", listing_);
  ScanResult result = Scan();
  EXPECT_EQ(result.count, 1);
  EXPECT_EQ(ReadText(work_ / "victim"), "precious");
  EXPECT_EQ(result.listingFailure, "Cannot create file \"" + listing_.string() + "\". It is a symbolic link");

  std::filesystem::remove(listing_);
  // Opening a FIFO for writing normally blocks until some process opens it for reading, and here
  // none does.
  ASSERT_EQ(::mkfifo(listing_.c_str(), 0666), 0);
  result = Scan();  // would block forever if it waited for a reader
  EXPECT_EQ(result.count, 1);
  EXPECT_EQ(result.listingFailure, "Cannot create file \"" + listing_.string() + "\". It is not a regular file");
}
#endif

TEST_F(ScanTest, NameWithoutDigitsFailsWithEmptyListAndListing) {
  Touch("1.wav");
  Touch("desktop.ini");
  WriteText(listing_, "Record 0,old.wav\r\n");
  try {
    Scan();
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'' is not a valid integer value");
  }
  EXPECT_TRUE(items_.empty());
  EXPECT_EQ(ReadText(listing_), "");
}

TEST_F(ScanTest, ExactlyFiveHundredEntriesAreAllListed) {
  for (int i = 0; i < 500; ++i) Touch(std::to_string(i) + ".wav");
  EXPECT_EQ(Scan().count, 500);
  // The numbers run from 0 without gaps, so each index must equal its recording number.
  for (int i = 0; i < 500; ++i) ASSERT_EQ(items_[i], std::to_string(i) + ".wav");
}

TEST_F(ScanTest, OfFiveHundredAndOneEntriesOneIsNotRead) {
  for (int i = 0; i < 501; ++i) Touch(std::to_string(i) + ".wav");
  EXPECT_EQ(Scan().count, 500);
  // The set drops duplicates, so 500 distinct names prove that no entry was listed twice to fill
  // the count.
  std::set<std::filesystem::path> distinct(items_.begin(), items_.end());
  EXPECT_EQ(distinct.size(), 500u);
}

TEST_F(ScanTest, ListingThatCannotBeCreatedIsReportedWithTheWholeList) {
  for (const char* name : {"2.wav", "1.wav"}) Touch(name);
  // The parent folder does not exist, so creating the file fails, yet the complete list must still
  // be returned.
  const auto unwritable = work_ / "no-such-folder" / "Record-wav.txt";
  const ScanResult result = ScanRecordingFolder(folder_.path(), items_, unwritable);
  EXPECT_EQ(result.count, 2);
  EXPECT_EQ(items_, Names({"1.wav", "2.wav"}));
  EXPECT_EQ(result.listingFailure,
            "Cannot create file \"" + unwritable.string() + "\". " + testing::NoSuchFolderText());
}

TEST_F(ScanTest, NameOutsideAnyEightBitCodePageIsListedInUtf8) {
  // 5-声音.wav: a name no single 8-bit code page holds.
  WriteText(folder_ / testing::Utf8Name("5-\xe5\xa3\xb0\xe9\x9f\xb3.wav"), "x");
  Touch("12.wav");
  EXPECT_EQ(Scan().count, 2);
  EXPECT_EQ(items_[0], testing::Utf8Name("5-\xe5\xa3\xb0\xe9\x9f\xb3.wav"));
  EXPECT_EQ(ReadText(listing_), "Record 0,5-\xe5\xa3\xb0\xe9\x9f\xb3.wav\r\nRecord 1,12.wav\r\n");
}

TEST_F(ScanTest, ListingGoesToTheWorkingFolderByDefault) {
  Touch("4.wav");
  testing::WorkingDirectory cwd(work_.path());
  EXPECT_EQ(ScanRecordingFolder(folder_.path(), items_).count, 1);
  EXPECT_EQ(ReadText(work_ / "Record-wav.txt"), "Record 0,4.wav\r\n");
}

#ifndef _WIN32
TEST_F(ScanTest, NameThatIsNotUtf8IsListedWithTheReplacementCharacter) {
  // The byte FF never occurs in UTF-8. The list keeps it, so the name still matches the file on
  // disk, while the listing shows U+FFFD, encoded as EF BF BD.
  Touch("3-\xff.wav");
  EXPECT_EQ(Scan().count, 1);
  EXPECT_EQ(items_[0].native(), "3-\xff.wav");
  EXPECT_EQ(ReadText(listing_), "Record 0,3-\xef\xbf\xbd.wav\r\n");
}
#endif

}  // namespace
}  // namespace tamberlo
