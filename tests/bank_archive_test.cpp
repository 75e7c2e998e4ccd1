/*
 * Checks packing, inspecting, saving and unpacking of bank archives against expected bytes written
 * out by hand. The layout throughout is a 16-byte header that begins with the language, an index
 * of 256 entries of 8 bytes, and the sample data from byte 2064. PackTest runs a pack from a
 * folder to a saved file, UnpackTest starts from a small archive made by hand, and the rest call
 * the bank and the file functions directly. Tests of failures often look at the folder as well as
 * the message, so that a half-written or temporary file left behind is noticed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tamberlo/archive.h"
#include "tamberlo/check.h"
#include "tamberlo/errors.h"
#include "tamberlo/files.h"
#include "tamberlo/scan.h"
#include "tamberlo/voice_bank.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace tamberlo {
namespace {

using testing::Bytes;
using testing::MessageOf;
using testing::ReadFile;
using testing::Samples;
using testing::TempDir;
using testing::Wav;
using testing::WriteFile;

Bytes Filled(std::size_t n, std::uint8_t value) { return Bytes(n, value); }

Bytes Entry(std::initializer_list<std::uint8_t> bytes) { return Bytes(bytes); }

// Entry 0 starts at byte 16 and entry 255 ends at 16 + 8 * 256 = 2064, where the samples begin.
// The archive must reach past the entry asked for; nothing here checks it.
Bytes EntryOf(const Bytes& archive, int number) {
  const auto start = archive.begin() + 16 + 8 * number;
  return Bytes(start, start + 8);
}

// The window's road: choose the folder (fill, scan), then language, gain,
// pack and save.
class PackTest : public ::testing::Test {
 protected:
  void AddRecording(const std::string& name, const Bytes& samples) {
    WriteFile(folder_ / testing::Utf8Name(name), Wav(samples));
  }

  // The fill comes before the pack because entries without a recording keep what the image held.
  // The scan's list file goes to the work folder, so the recordings' folder holds recordings only.
  void ChooseFolder() {
    bank_.FillImage();
    bank_.RecordingCount = ScanRecordingFolder(folder_.path(), names_, work_ / "Record-wav.txt").count;
  }

  // Sets the language and the gain on every call, since a new bank has a gain of 0. The result is
  // read back from the disk, so the tests compare what was saved and not the bank's memory.
  Bytes PackAndSave(std::uint8_t language = kLanguageChinese, float gain = 1.0f) {
    bank_.SetLanguage(language);
    bank_.Gain = gain;
    bank_.PackRecordings(folder_.path(), names_, bank_.RecordingCount);
    SaveBuffer(archive_, bank_.ArchiveBytes());
    return ReadFile(archive_);
  }

  // A pack that succeeds gives the placeholder text, so a comparison with the expected message
  // fails and shows why.
  std::string PackFailure() {
    try {
      PackAndSave();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "(no exception)";
  }

  TempDir folder_;
  TempDir work_;
  // Initialised from work_, so it has to stay declared below it.
  std::filesystem::path archive_ = work_ / "bank.tb";
  VoiceBank bank_;
  RecordingNames names_;
};

// Number 2 is missing: its entry stays as filled, while the samples leave no gap, so recording 3
// starts at 2064 + 100 = 2164. The whole is 2064 + 100 + 50 = 2214 bytes.
TEST_F(PackTest, LaysOutIndexAndSamples) {
  const Bytes one = Samples(100, 1);
  const Bytes three = Samples(50, 3);
  AddRecording("1.wav", one);
  AddRecording("3.wav", three);
  ChooseFolder();
  const Bytes archive = PackAndSave(kLanguageEnglish);

  ASSERT_EQ(archive.size(), 2214u);
  EXPECT_EQ(archive[0], 1);
  EXPECT_EQ(Bytes(archive.begin() + 1, archive.begin() + 16), Filled(15, 0xFF));
  // Offset 2064 = 0x810, length 100 = 0x64; offset 2164 = 0x874, length 50 = 0x32.
  EXPECT_EQ(EntryOf(archive, 1), Entry({0x10, 0x08, 0x00, 0x00, 0x64, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(EntryOf(archive, 3), Entry({0x74, 0x08, 0x00, 0x00, 0x32, 0x00, 0x00, 0xFF}));
  // An entry before the first used one, one between the two, the one just after, and on to the
  // last of the index.
  for (int k : {0, 2, 4, 100, 255}) EXPECT_EQ(EntryOf(archive, k), Filled(8, 0xFF)) << k;
  EXPECT_EQ(Bytes(archive.begin() + 2064, archive.begin() + 2164), one);
  EXPECT_EQ(Bytes(archive.begin() + 2164, archive.end()), three);
}

// The files are made in the order 2, 10, 1 and packed as 1, 2, 10: by number, where sorting the
// names as text would put 10 before 2. Their offsets are 2064, 2065 and 2069, or 0x810, 0x811 and
// 0x815.
TEST_F(PackTest, ScalesSamplesByTheGain) {
  AddRecording("2.wav", {200, 100, 0, 128});
  AddRecording("10.wav", {130, 126});
  AddRecording("1.wav", {129});
  ChooseFolder();
  const Bytes archive = PackAndSave(kLanguageEnglish, 2.0f);
  // 1.wav: 129 -> 130; 2.wav: 200 -> 255, 100 -> 72, 0 -> 0, 128; 10.wav: 130 -> 132, 126 -> 124.
  EXPECT_EQ(Bytes(archive.begin() + 2064, archive.end()), Bytes({130, 255, 72, 0, 128, 132, 124}));
  EXPECT_EQ(EntryOf(archive, 1), Entry({0x10, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(EntryOf(archive, 2), Entry({0x11, 0x08, 0x00, 0x00, 0x04, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(EntryOf(archive, 10), Entry({0x15, 0x08, 0x00, 0x00, 0x02, 0x00, 0x00, 0xFF}));
}

// The image was filled with FF, so only the language byte differs from the fill.
TEST_F(PackTest, EmptyFolderGivesHeaderAndIndexOnly) {
  ChooseFolder();
  Bytes expected = Filled(2064, 0xFF);
  expected[0] = 0;
  EXPECT_EQ(PackAndSave(kLanguageChinese), expected);
}

// Without ChooseFolder the image is never filled and the count stays 0, so the header and index
// are the zeros a bank starts with, but for the language byte.
TEST_F(PackTest, PackBeforeAnyFolderGivesZeroImage) {
  Bytes expected = Filled(2064, 0x00);
  expected[0] = 1;
  EXPECT_EQ(PackAndSave(kLanguageEnglish), expected);
}

// A recording without samples still gets an entry, with an offset and length 0, instead of staying
// as filled. The next recording starts at the same offset.
TEST_F(PackTest, EmptyRecordingTakesNoRoom) {
  AddRecording("0.wav", {});
  AddRecording("1.wav", {5, 6});
  ChooseFolder();
  const Bytes archive = PackAndSave();
  ASSERT_EQ(archive.size(), 2066u);
  // Number 0 is the entry at offset 16; both entries start at 2064.
  EXPECT_EQ(Bytes(archive.begin() + 16, archive.begin() + 24), Entry({0x10, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(EntryOf(archive, 1), Entry({0x10, 0x08, 0x00, 0x00, 0x02, 0x00, 0x00, 0xFF}));
}

TEST_F(PackTest, SharedNumberPacksEachRecordingOnceAndIndexesTheLast) {
  names_ = {"7.wav", "007.wav"};
  AddRecording("7.wav", {1, 2, 3});
  AddRecording("007.wav", {4, 5});
  bank_.FillImage();
  bank_.RecordingCount = 2;
  const Bytes archive = PackAndSave();
  EXPECT_EQ(Bytes(archive.begin() + 2064, archive.end()), Bytes({1, 2, 3, 4, 5}));
  EXPECT_EQ(EntryOf(archive, 7), Entry({0x13, 0x08, 0x00, 0x00, 0x02, 0x00, 0x00, 0xFF}));
}

// Both packs use the same bank, so the second must start the data area afresh: appending would
// make the archive 320 bytes longer.
TEST_F(PackTest, SamePackTwiceGivesTheSameArchive) {
  AddRecording("4.wav", Samples(300));
  AddRecording("9.wav", Samples(20, 9));
  ChooseFolder();
  const Bytes first = PackAndSave(kLanguageChinese, 0.75f);
  EXPECT_EQ(PackAndSave(kLanguageChinese, 0.75f), first);
}

// The number comes from the 5 in front; the other characters, written as UTF-8 bytes, must come
// through the scan and the opening of the file.
TEST_F(PackTest, NameOutsideAnyEightBitCodePagePacks) {
  AddRecording("5-\xe5\xa3\xb0\xe9\x9f\xb3.wav", {1, 2});
  ChooseFolder();
  const Bytes archive = PackAndSave();
  EXPECT_EQ(EntryOf(archive, 5), Entry({0x10, 0x08, 0x00, 0x00, 0x02, 0x00, 0x00, 0xFF}));
}

TEST_F(PackTest, FullDataAreaFitsExactly) {
  // Two recordings of 2,096,120 sample bytes fill the 4,192,240 bytes.
  AddRecording("1.wav", Filled(2'096'120, 0x40));
  AddRecording("2.wav", Filled(2'096'120, 0x41));
  ChooseFolder();
  // 2064 bytes of header and index and 4,192,240 of samples make 4,194,304, the whole image.
  EXPECT_EQ(PackAndSave().size(), kBankImageSize);
}

// The other side of this limit is the case file_longer_than_its_buffer, with one sample more.
TEST_F(PackTest, LargestRecordingFileFits) {
  AddRecording("1.wav", Filled(2'097'108, 0x40));  // 2,097,152 bytes with its header
  ChooseFolder();
  EXPECT_EQ(PackAndSave().size(), 2064u + 2'097'108u);
}

// The count is set by hand while the list of names is empty, so the very first lookup, index 0,
// fails before an archive is made.
TEST_F(PackTest, MoreCountThanNamesIsAListIndexError) {
  bank_.RecordingCount = 2;
  EXPECT_EQ(PackFailure(), "List index out of bounds (0)");
  EXPECT_FALSE(std::filesystem::exists(archive_));
}

// Each failure stops the pack with its message; no archive is written and
// an existing one keeps every byte.
struct FailureCase {
  const char* label;
  // A plain function pointer, to which the cases' lambdas convert because they capture nothing.
  void (*makeFolder)(const std::filesystem::path& folder);
  std::string messageAfterPath;  // the message, with the recording's folder as <folder>
};

// GoogleTest finds this by its name and prints the label for a parameter instead of the struct's
// raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class PackFailureTest : public PackTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PackFailureTest, WritesNothingAndNamesTheRecording) {
  // An archive is already there, so the test can tell one left alone from one emptied or removed
  // by the failed pack.
  const Bytes existing = {'o', 'l', 'd'};
  WriteFile(archive_, existing);
  GetParam().makeFolder(folder_.path());
  ChooseFolder();
  std::string message = PackFailure();
  // Joining an empty name ends the path with the system's own separator. The replacement takes
  // that in, so the expected messages can be written with a forward slash on Windows too.
  const std::string path = (folder_.path() / "").string();
  const auto at = message.find(path);
  ASSERT_NE(at, std::string::npos) << message;
  message.replace(at, path.size(), "<folder>/");
  EXPECT_EQ(message, GetParam().messageAfterPath);
  EXPECT_EQ(ReadFile(archive_), existing);
  // Only the scan's list and the old archive: no temporary file stays behind.
  EXPECT_EQ(testing::FolderEntries(work_.path()), (std::vector<std::string>{"Record-wav.txt", "bank.tb"}));
}

// Several cases stand just past a limit: number 256 after 255, 2,097,109 + 44 = 2,097,153 bytes
// against 2,097,152, and 43 bytes against the 44 of the header. In the two with a wrong data size,
// the second argument of Wav is the size the header claims.
INSTANTIATE_TEST_SUITE_P(
    Limits, PackFailureTest,
    ::testing::Values(
        FailureCase{"number_above_255",
                    [](const auto& f) {
                      // A good recording comes first, so the pack is already under way when the
                      // bad one stops it.
                      WriteFile(f / "1.wav", Wav({1}));
                      WriteFile(f / "256.wav", Wav({1}));
                    },
                    "Recording \"<folder>/256.wav\" has recording number 256; the archive's index holds numbers 0 "
                    "to 255"},
        FailureCase{"file_longer_than_its_buffer",
                    [](const auto& f) { WriteFile(f / "3.wav", Wav(Filled(2'097'109, 1))); },
                    "Recording \"<folder>/3.wav\" is 2,097,153 bytes long; a recording file may be at most 2,097,152 "
                    "bytes"},
        FailureCase{"file_shorter_than_a_header", [](const auto& f) { WriteFile(f / "4.wav", Filled(43, 0)); },
                    "Recording \"<folder>/4.wav\" is 43 bytes long, shorter than the 44-byte WAV header"},
        FailureCase{"data_size_past_the_end", [](const auto& f) { WriteFile(f / "5.wav", Wav(Filled(50, 1), 100)); },
                    "Recording \"<folder>/5.wav\" does not have the plain 44-byte WAV header this tool reads: its "
                    "data size field says 100 bytes, but 50 bytes follow the header"},
        FailureCase{"data_size_with_the_top_bit_set",
                    [](const auto& f) { WriteFile(f / "6.wav", Wav(Filled(10, 1), 0x80000000u)); },
                    "Recording \"<folder>/6.wav\" does not have the plain 44-byte WAV header this tool reads: its "
                    "data size field says 2,147,483,648 bytes, but 10 bytes follow the header"},
        FailureCase{
            "total_past_the_data_area",
            [](const auto& f) {
              // Two of them make 4,000,000 bytes and fit; the third passes 4,192,240, so the
              // message names 3.wav.
              for (const char* name : {"1.wav", "2.wav", "3.wav"}) WriteFile(f / name, Wav(Filled(2'000'000, 1)));
            },
            "Recording \"<folder>/3.wav\" does not fit the archive: its 2,000,000 sample bytes bring the sample "
            "data to 6,000,000 bytes, more than the 4,192,240 bytes the archive holds"},
        FailureCase{"recording_is_a_folder", [](const auto& f) { std::filesystem::create_directory(f / "8.wav"); },
                    "Cannot open file \"<folder>/8.wav\". " + testing::IsAFolderText()}),
    testing::CaseLabel());

// The name is in the list from the scan, but the pack opens the file itself and so finds it gone.
TEST_F(PackTest, RecordingGoneSinceTheScanCannotBeOpened) {
  AddRecording("1.wav", {1});
  ChooseFolder();
  std::filesystem::remove(folder_ / "1.wav");
  EXPECT_EQ(PackFailure(), "Cannot open file \"" + (folder_ / "1.wav").string() + "\". " + testing::NoSuchFileText());
  EXPECT_FALSE(std::filesystem::exists(archive_));
}

// The old file is far longer than the new bytes, so writing over its start without cutting it
// would show.
TEST(SaveBuffer, ReplacesAnExistingFileAndLeavesNothingElse) {
  TempDir dir;
  WriteFile(dir / "bank.tb", Filled(5000, 7));
  SaveBuffer(dir / "bank.tb", Bytes({1, 2, 3}));
  EXPECT_EQ(ReadFile(dir / "bank.tb"), Bytes({1, 2, 3}));
  EXPECT_EQ(testing::FolderEntries(dir.path()), std::vector<std::string>{"bank.tb"});
}

// With the name already at the limit, a temporary name made by adding to it would be too long for
// the file system.
TEST(SaveBuffer, NameAtTheLengthLimitIsSaved) {
  TempDir dir;
  const std::string name = std::string(252, 'b') + ".tb";  // 255 bytes, the usual limit for one name
  SaveBuffer(dir / name, Bytes({4, 5}));
  EXPECT_EQ(ReadFile(dir / name), Bytes({4, 5}));
  EXPECT_EQ(testing::FolderEntries(dir.path()), std::vector<std::string>{name});
}

// The temporary file is made in the archive's folder, so that is what a
// failure to make it names.
TEST(SaveBuffer, FolderThatDoesNotExistIsNamed) {
  TempDir dir;
  const auto path = dir / "missing" / "bank.tb";
  EXPECT_EQ(MessageOf([&] { SaveBuffer(path, Bytes({1})); }), "Cannot create file \"" + path.string() +
                                                                  "\". Folder \"" + (dir / "missing").string() +
                                                                  "\": " + testing::NoSuchFolderText());
}

// The message has the path made absolute and without its "missing/.." detour, so it reads the same
// from whatever folder the program was started in.
TEST(SaveBuffer, RelativePathIsShownInFull) {
  TempDir dir;
  testing::WorkingDirectory cwd(dir.path());
  EXPECT_EQ(MessageOf([&] { SaveBuffer("missing/../missing/bank.tb", Bytes({1})); }),
            "Cannot create file \"" + (dir / "missing" / "bank.tb").string() + "\". Folder \"" +
                (dir / "missing").string() + "\": " + testing::NoSuchFolderText());
}

// The folder in the way is not empty, and its content is compared too: the save must neither
// remove it nor put the file inside it.
TEST(SaveBuffer, FolderInTheWayOfTheArchiveKeepsIt) {
  TempDir dir;
  std::filesystem::create_directory(dir / "bank.tb");
  WriteFile(dir / "bank.tb" / "inside", Bytes({9}));
  EXPECT_THROW(SaveBuffer(dir / "bank.tb", Bytes({1})), EFCreateError);
  EXPECT_EQ(ReadFile(dir / "bank.tb" / "inside"), Bytes({9}));
  EXPECT_EQ(testing::FolderEntries(dir.path()), std::vector<std::string>{"bank.tb"});
}

TEST(LoadRecordingSamples, FromMemoryScalesAndCounts) {
  VoiceBank bank;
  bank.Gain = 2.0f;
  // Starts at a value no right answer has, to show that the count is set and not added to.
  std::uint32_t clipped = 99;
  const std::int32_t n =
      bank.LoadRecordingSamplesFromBytes(Wav({200, 100, 0, 128}), "mem", bank.SampleStaging, &clipped);
  // By the rule 128 + 2 * (sample - 128), 200 becomes 272 and is held at 255, 100 becomes 72, 0
  // becomes -128 and is held at 0, and 128 stays.
  EXPECT_EQ(n, 4);
  EXPECT_EQ(bank.RecordingSampleCount, 4);
  EXPECT_EQ(clipped, 2u);  // 200 -> 272 and 0 -> -128
  EXPECT_EQ(Bytes(bank.SampleStaging.begin(), bank.SampleStaging.begin() + 4), Bytes({255, 72, 0, 128}));
}

// The second argument of Wav is the size in the header: four bytes follow it and it says 2, so two
// are loaded. The opposite, a header that says more than follows, is refused in the pack failure
// cases.
TEST(LoadRecordingSamples, DataSizeDecidesNotTheFileLength) {
  VoiceBank bank;
  bank.Gain = 1.0f;
  EXPECT_EQ(bank.LoadRecordingSamplesFromBytes(Wav({1, 2, 3, 4}, 2), "mem", bank.SampleStaging), 2);
  EXPECT_EQ(bank.LoadRecordingSamplesFromBytes(Wav({}, 0), "mem", bank.SampleStaging), 0);
}

// The one primitive every pack uses: one recording's samples by number.
TEST(AddRecording, PlacesScalesAndIndexesOneRecordingAfterTheLast) {
  VoiceBank bank;
  bank.FillImage();
  bank.Gain = 2.0f;
  // Puts the end of the data back to the start of the area; the recordings added next follow one
  // another from byte 2064.
  bank.EmptyDataArea();
  // The result is the number of samples clipped. 100 becomes 72 and fits, 200 becomes 272 and does
  // not.
  EXPECT_EQ(bank.AddRecording(9, Bytes{100, 200}, "nine"), 1u);  // 200 clips at 255
  EXPECT_EQ(bank.AddRecording(0, Bytes{130}, "zero"), 0u);
  EXPECT_EQ(bank.BankDataSize, 3);
  const auto archive = bank.ArchiveBytes();
  ASSERT_EQ(archive.size(), 2067u);
  // Entry 9 at 16 + 72: offset 2064 (10 08 00), 00, length 2, FF from the fill.
  EXPECT_EQ(Bytes(archive.begin() + 88, archive.begin() + 96), (Bytes{0x10, 0x08, 0, 0, 2, 0, 0, 0xFF}));
  // Number 0 was added second, so its sample lies after the two of number 9, at 2066 = 0x812: the
  // order of the calls decides the place, not the number.
  EXPECT_EQ(Bytes(archive.begin() + 16, archive.begin() + 24), (Bytes{0x12, 0x08, 0, 0, 1, 0, 0, 0xFF}));
  EXPECT_EQ(Bytes(archive.begin() + 2064, archive.end()), (Bytes{72, 255, 132}));
}

// Both ends of the number range and both size limits, the single recording's and the whole area's.
// The refused calls must take no room: the two recordings added after them still fill the area to
// its last byte.
TEST(AddRecording, RefusesANumberWithoutAnEntryAndSamplesThatDoNotFit) {
  VoiceBank bank;
  bank.EmptyDataArea();
  EXPECT_EQ(MessageOf([&] { bank.AddRecording(256, Bytes{1}, "late"); }),
            "Recording \"late\" has recording number 256; the archive's index holds numbers 0 to 255");
  EXPECT_EQ(MessageOf([&] { bank.AddRecording(-1, Bytes{1}, "before"); }),
            "Recording \"before\" has recording number -1; the archive's index holds numbers 0 to 255");
  EXPECT_EQ(MessageOf([&] { bank.AddRecording(4, Bytes(2'097'109, 128), "long"); }),
            "Recording \"long\" has 2,097,109 sample bytes; at most 2,097,108 fit");
  // 2,097,108 + 2,095,132 fill the 4,192,240 bytes exactly.
  bank.AddRecording(1, Bytes(2'097'108, 128), "one");
  bank.AddRecording(2, Bytes(2'095'132, 128), "two");
  EXPECT_EQ(MessageOf([&] { bank.AddRecording(3, Bytes{128}, "three"); }),
            "Recording \"three\" does not fit the archive: its 1 sample bytes bring the sample data to 4,192,241 "
            "bytes, more than the 4,192,240 bytes the archive holds");
  // The refused third recording left the size where it was.
  EXPECT_EQ(bank.BankDataSize, 4'192'240);
}

// The gain of 0 is why the tests that load samples set one first.
TEST(VoiceBank, StartsZeroedAndFillsWithFF) {
  VoiceBank bank;
  EXPECT_TRUE(std::all_of(bank.BankImage.begin(), bank.BankImage.end(), [](auto b) { return b == 0; }));
  EXPECT_EQ(bank.Gain, 0.0f);
  bank.FillImage();
  EXPECT_TRUE(std::all_of(bank.BankImage.begin(), bank.BankImage.end(), [](auto b) { return b == 0xFF; }));
}

#ifndef _WIN32
// Renaming a new file onto a link would replace the link and leave the file it names as it was.
// The save has to follow the chain first: link-to-link.tb names link.tb by its full path, and
// link.tb names real/bank.tb relative to its own folder.
TEST(SaveBuffer, WritesThroughSymbolicLinksToTheFileTheyName) {
  TempDir dir;
  std::filesystem::create_directory(dir / "real");
  WriteFile(dir / "real" / "bank.tb", Bytes({9, 9, 9}));
  std::filesystem::create_symlink("real/bank.tb", dir / "link.tb");
  std::filesystem::create_symlink(dir / "link.tb", dir / "link-to-link.tb");
  SaveBuffer(dir / "link-to-link.tb", Bytes({1, 2}));
  EXPECT_EQ(ReadFile(dir / "real" / "bank.tb"), Bytes({1, 2}));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.tb"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link-to-link.tb"));
  // A link to a file not made yet makes that file.
  std::filesystem::create_symlink("real/new.tb", dir / "dangling.tb");
  SaveBuffer(dir / "dangling.tb", Bytes({3}));
  EXPECT_EQ(ReadFile(dir / "real" / "new.tb"), Bytes({3}));
  // Looks in the folder the links lead to, where a temporary file made beside the real target
  // would lie.
  EXPECT_EQ(testing::FolderEntries(dir / "real"), (std::vector<std::string>{"bank.tb", "new.tb"}));
}

TEST(SaveBuffer, KeepsTheReplacedFilesPermissions) {
  TempDir dir;
  WriteFile(dir / "bank.tb", Bytes({9}));
  namespace fs = std::filesystem;
  // Not what a new file gets under the common umask of 022, which would let others read it, so the
  // check fails if the old file's mode is not carried over.
  fs::permissions(dir / "bank.tb", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  SaveBuffer(dir / "bank.tb", Bytes({1}));
  EXPECT_EQ(fs::status(dir / "bank.tb").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(ReadFile(dir / "bank.tb"), Bytes({1}));
}

struct NotRegularCase {
  const char* label;
  std::filesystem::path (*make)(const std::filesystem::path& dir);
  // Two for the case with a link, which also has the device that the link names.
  std::size_t entries = 1;  // in the test's folder, before and after
};
void PrintTo(const NotRegularCase& c, std::ostream* os) { *os << c.label; }

class SaveBufferNotRegularTest : public ::testing::TestWithParam<NotRegularCase> {};

TEST_P(SaveBufferNotRegularTest, IsRefusedAndLeftAsItIs) {
  TempDir dir;
  const std::filesystem::path target = GetParam().make(dir.path());
  // symlink_status looks at the link itself and does not follow it, so a link replaced by a
  // regular file would be seen.
  const auto before = std::filesystem::symlink_status(target).type();
  EXPECT_EQ(MessageOf([&] { SaveBuffer(target, Bytes({1})); }),
            "Cannot create file \"" + target.string() + "\". It is not a regular file");
  EXPECT_EQ(std::filesystem::symlink_status(target).type(), before);
  EXPECT_EQ(testing::FolderEntries(dir.path()).size(), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(Targets, SaveBufferNotRegularTest,
                         ::testing::Values(NotRegularCase{"fifo",
                                                          [](const auto& dir) {
                                                            // Opening a FIFO for writing waits until someone
                                                            // reads it, so a save that opened the target before
                                                            // looking at its type would hang here.
                                                            const auto p = dir / "pipe.tb";
                                                            ::mkfifo(p.c_str(), 0666);
                                                            return p;
                                                          }},
                                           NotRegularCase{"link_to_a_device",
                                                          [](const auto& dir) {
                                                            // A device of the test's own: a regression
                                                            // writes into this folder, never the system's.
                                                            const auto device = dir / "device";
                                                            // Making a device usually needs root. Without that
                                                            // right a FIFO takes its place, which is not a
                                                            // regular file either, so the expected message is
                                                            // the same.
                                                            if (::mknod(device.c_str(), S_IFCHR | 0666,
                                                                        ::makedev(1, 3)) != 0) {
                                                              ::mkfifo(device.c_str(), 0666);
                                                            }
                                                            const auto p = dir / "device.tb";
                                                            std::filesystem::create_symlink(device, p);
                                                            return p;
                                                          },
                                                          2},
                                           NotRegularCase{"folder",
                                                          [](const auto& dir) {
                                                            const auto p = dir / "bank.tb";
                                                            std::filesystem::create_directory(p);
                                                            return p;
                                                          }}),
                         testing::CaseLabel());
#endif

#ifdef _WIN32
// As the mode is kept elsewhere: a read-only archive stays read-only.
TEST(SaveBuffer, KeepsTheReplacedFilesAttributes) {
  TempDir dir;
  WriteFile(dir / "bank.tb", Bytes({9}));
  // Windows does not delete a read-only file, so the test clears the attribute again at its end.
  ASSERT_TRUE(::SetFileAttributesW((dir / "bank.tb").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  SaveBuffer(dir / "bank.tb", Bytes({1}));
  const DWORD attributes = ::GetFileAttributesW((dir / "bank.tb").c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  // The old file was not hidden, so the new one must not be, whatever attributes it had while it
  // was being written.
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(ReadFile(dir / "bank.tb"), Bytes({1}));
  ::SetFileAttributesW((dir / "bank.tb").c_str(), FILE_ATTRIBUTE_NORMAL);
}
#endif

// A folder stands where the second file should go. The first target is free, yet it must not
// appear, and neither may a temporary file.
TEST(SaveFiles, WritesNothingWhenOneTargetIsRefused) {
  TempDir dir;
  std::filesystem::create_directory(dir / "2.wav");
  const Bytes a = {1};
  const Bytes b = {2};
  const std::vector<FileToSave> files = {{dir / "1.wav", a}, {dir / "2.wav", b}};
  EXPECT_THROW(SaveFiles(files), EFCreateError);
  EXPECT_EQ(testing::FolderEntries(dir.path()), std::vector<std::string>{"2.wav"});
}

// A batch whose second file cannot take its name after the first took
// its: the first is put back as it was, or taken away if it was new.
TEST(FileBatch, PutsTheFirstFileBackWhenTheSecondCannotTakeItsName) {
  // Two runs, because undoing differs: an archive that was there gets its old bytes back, a new
  // one is taken away.
  for (const bool firstExisted : {true, false}) {
    TempDir dir;
    if (firstExisted) WriteFile(dir / "bank.tb", Bytes({9, 9}));
    WriteFile(dir / "prompts.h", Bytes({8}));
    // The folder takes the second name only after both files are added. Were it there from the
    // start, the batch could be refused early and the undoing would never run.
    FileBatch batch;
    batch.Add(dir / "bank.tb", Bytes({1}));
    batch.Add(dir / "prompts.h", Bytes({2}));
    // What stands at the second name now cannot be replaced by a file.
    std::filesystem::remove(dir / "prompts.h");
    std::filesystem::create_directories(dir / "prompts.h" / "inside");
    EXPECT_NE(MessageOf([&] { batch.Commit(); }).find("were put back as they were"), std::string::npos);
    if (firstExisted) {
      EXPECT_EQ(ReadFile(dir / "bank.tb"), Bytes({9, 9}));
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "bank.tb"));
    }
    // The listing shows that neither new files nor the old ones set aside are left under other
    // names.
    EXPECT_EQ(testing::FolderEntries(dir.path()), (firstExisted ? std::vector<std::string>{"bank.tb", "prompts.h"}
                                                                : std::vector<std::string>{"prompts.h"}));
  }
}

// Files started on their way to the disk before a commit, and after one,
// are committed with their bytes as any other.
TEST(FileBatch, FilesStartedOnTheirWayEarlyAreCommittedWhole) {
  TempDir dir;
  FileBatch batch;
  // StartFlushing is called on an empty batch, while a file is begun but not yet added, after
  // files were added, and again after a commit; none of these may lose or cut a file.
  batch.StartFlushing();
  batch.Add(dir / "1.wav", Bytes({1}));
  // The other way into a batch: the file is written through its own object and then moved in, so
  // second is not to be used after that.
  FileBatch::Writing second = batch.Begin(dir / "2.wav");
  second.Write(Bytes({2, 2}));
  batch.StartFlushing();
  batch.Add(std::move(second));
  batch.StartFlushing();
  batch.Add(dir / "3.wav", Bytes({3}));
  batch.Commit();
  // The same batch goes on after its commit, and the second commit adds 4.wav beside the three
  // already in place.
  batch.StartFlushing();
  batch.Add(dir / "4.wav", Bytes({4}));
  batch.StartFlushing();
  batch.Commit();
  EXPECT_EQ(testing::FolderEntries(dir.path()), (std::vector<std::string>{"1.wav", "2.wav", "3.wav", "4.wav"}));
  EXPECT_EQ(ReadFile(dir / "2.wav"), Bytes({2, 2}));
  EXPECT_EQ(ReadFile(dir / "4.wav"), Bytes({4}));
}

// Both names were taken, so there were two old files to replace; the folder must end with the two
// new ones and nothing else.
TEST(FileBatch, LeavesNothingAsideWhenAllTakeTheirNames) {
  TempDir dir;
  WriteFile(dir / "bank.tb", Bytes({9}));
  WriteFile(dir / "prompts.h", Bytes({8}));
  const Bytes a = {1};
  const Bytes b = {2};
  const std::vector<FileToSave> files = {{dir / "bank.tb", a}, {dir / "prompts.h", b}};
  SaveFiles(files);
  EXPECT_EQ(ReadFile(dir / "bank.tb"), a);
  EXPECT_EQ(ReadFile(dir / "prompts.h"), b);
  EXPECT_EQ(testing::FolderEntries(dir.path()), (std::vector<std::string>{"bank.tb", "prompts.h"}));
}

// Whether two names are one file, before and after either exists.
struct SameFileCase {
  const char* label;
  void (*setUp)(const std::filesystem::path& dir);
  const char* a;
  const char* b;
  bool same;
};
void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.label; }

class SameFileTest : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(SameFileTest, ComparesAsTheFileSystemDoes) {
  TempDir dir;
  // The cases use relative names, which are resolved in the test's folder.
  testing::WorkingDirectory cwd(dir.path());
  GetParam().setUp(dir.path());
  EXPECT_EQ(SameFile(GetParam().a, GetParam().b), GetParam().same);
  // Asked the other way round as well, because the answer must not depend on which name comes
  // first.
  EXPECT_EQ(SameFile(GetParam().b, GetParam().a), GetParam().same);
}

#ifdef _WIN32
constexpr bool kCaseTellsApart = false;
#else
constexpr bool kCaseTellsApart = true;  // on the file systems tests run on
#endif

// The cases stand in an array because some are under #ifndef, and preprocessor directives inside a
// macro's arguments are undefined behaviour.
const SameFileCase kSameFileCases[] = {
    SameFileCase{"same_missing_name", [](const auto&) {}, "a.tb", "a.tb", true},
    SameFileCase{"other_missing_name", [](const auto&) {}, "a.tb", "b.tb", false},
    SameFileCase{"missing_name_through_a_folder", [](const auto& d) { std::filesystem::create_directory(d / "x"); },
                 "x/../a.tb", "a.tb", true},
    SameFileCase{"existing_files",
                 [](const auto& d) {
                   // Both files are empty: equal content does not make them one file.
                   WriteFile(d / "a.tb", {});
                   WriteFile(d / "b.tb", {});
                 },
                 "a.tb", "b.tb", false},
    SameFileCase{"missing_names_differing_in_case", [](const auto&) {}, "Bank.TB", "bank.tb", !kCaseTellsApart},
    SameFileCase{"missing_in_missing_folders", [](const auto&) {}, "x/y/a.tb", "x/y/a.tb", true}
#ifndef _WIN32
    ,
    SameFileCase{"dangling_link_to_the_other",
                 [](const auto& d) { std::filesystem::create_symlink(d / "a.tb", d / "l.h"); }, "l.h", "a.tb", true},
    SameFileCase{"relative_dangling_link_chain",
                 [](const auto& d) {
                   // A relative link is read from the folder it lies in: l.h leads to sub/m.h, and
                   // from sub the name ../a.tb is the a.tb beside l.h. None of this may need a.tb
                   // to exist.
                   std::filesystem::create_directory(d / "sub");
                   std::filesystem::create_symlink("../a.tb", d / "sub" / "m.h");
                   std::filesystem::create_symlink("sub/m.h", d / "l.h");
                 },
                 "l.h", "a.tb", true},
    SameFileCase{"dangling_link_elsewhere",
                 [](const auto& d) { std::filesystem::create_symlink(d / "c.tb", d / "l.h"); }, "l.h", "a.tb", false},
    SameFileCase{"linked_folder",
                 [](const auto& d) {
                   // Only the folder exists, under two names; the file a.tb in it does not, so its
                   // folder must be resolved for the two to match.
                   std::filesystem::create_directory(d / "real");
                   std::filesystem::create_directory_symlink(d / "real", d / "alias");
                 },
                 "alias/a.tb", "real/a.tb", true}
#endif
};

INSTANTIATE_TEST_SUITE_P(Names, SameFileTest, ::testing::ValuesIn(kSameFileCases), testing::CaseLabel());

struct EntryCase {
  const char* label;
  Bytes bytes;
  IndexEntryState state;
  std::uint32_t offset;
  std::uint32_t length;
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.label; }

class IndexEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(IndexEntryTest, Decodes) {
  IndexEntry entry;
  const Bytes& bytes = GetParam().bytes;
  ASSERT_EQ(DecodeIndexEntry(ConstIndexEntryBytes(bytes.data(), kIndexEntrySize), entry), GetParam().state);
  // Offset and length are compared for an entry in use only; the other cases carry zeros as
  // fillers.
  if (GetParam().state == IndexEntryState::kInUse) {
    EXPECT_EQ(entry.offset, GetParam().offset);
    EXPECT_EQ(entry.length, GetParam().length);
    // Starts as FF, like a filled bank, so the comparison also covers byte 7, which the expected
    // entry has as FF.
    Bytes encoded(8, 0xFF);
    EncodeIndexEntry(IndexEntryBytes(encoded.data(), kIndexEntrySize), entry);
    EXPECT_EQ(encoded, bytes);
  }
}

// Offset and length are three bytes each, lowest first: 74 08 00 is 0x0874 = 2164, 32 00 00 is 50,
// and 01 00 20 is 0x200001. An entry of only FF or only 00 is unused; otherwise byte 3 must be 00
// and byte 7 FF.
INSTANTIATE_TEST_SUITE_P(
    Entries, IndexEntryTest,
    ::testing::Values(
        EntryCase{"fill_is_unused", Filled(8, 0xFF), IndexEntryState::kUnused, 0, 0},
        EntryCase{"never_filled_is_unused", Filled(8, 0), IndexEntryState::kUnused, 0, 0},
        EntryCase{"in_use", {0x74, 0x08, 0x00, 0x00, 0x32, 0x00, 0x00, 0xFF}, IndexEntryState::kInUse, 2164, 50},
        EntryCase{
            "largest", {0xFF, 0xFF, 0x3F, 0x00, 0x01, 0x00, 0x20, 0xFF}, IndexEntryState::kInUse, 0x3FFFFF, 0x200001},
        EntryCase{"byte_3_set", {0x10, 0x08, 0x00, 0x01, 0x01, 0x00, 0x00, 0xFF}, IndexEntryState::kDamaged, 0, 0},
        EntryCase{"byte_7_not_ff", {0x10, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, IndexEntryState::kDamaged, 0, 0}),
    testing::CaseLabel());

TEST(InspectArchive, ReportsADamagedEntry) {
  Bytes archive(2064, 0xFF);
  // Offset 2064 and length 1 would be right, as one sample byte is appended; only byte 7, 7F in
  // place of FF, damages the entry.
  const Bytes damaged = {0x10, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0x7F};
  std::copy(damaged.begin(), damaged.end(), archive.begin() + 16 + 8 * 9);
  archive.push_back(5);
  EXPECT_EQ(MessageOf([&] { InspectArchive(archive, "x.tb"); }),
            "Archive \"x.tb\": index entry 9 is damaged (10 08 00 00 01 00 00 7F): its byte 3 must be 00 and its byte "
            "7 FF, or all its bytes FF when unused");
}

TEST(InspectArchive, RefusesAnEntryThatPointsIntoTheHeaderOrIndex) {
  Bytes archive(2064, 0xFF);
  // Entry 5: offset 16 (inside the index), length 4.
  const Bytes inside = {0x10, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0xFF};
  std::copy(inside.begin(), inside.end(), archive.begin() + 16 + 8 * 5);
  // Four bytes of data make the archive 2068 long, so bytes 16 to 20 lie inside the file and are
  // refused only because they come before the samples.
  archive.insert(archive.end(), {1, 2, 3, 4});
  EXPECT_EQ(MessageOf([&] { InspectArchive(archive, "x.tb"); }),
            "Archive \"x.tb\": index entry 5 points at bytes 16 to 20, outside the sample data from byte 2064 to "
            "2068");
}

// The check runs the pack's own limits: a folder whose recordings pass the
// data area has the first one past it refused, by name.
TEST(CheckRecordingFolder, NamesTheRecordingThatOverflowsTheDataArea) {
  TempDir dir;
  // 2,000,000 samples each: the third brings the data to 6,000,000 bytes.
  for (const char* name : {"1.wav", "2.wav", "3.wav"}) WriteFile(dir / name, Wav(Bytes(2'000'000, 128)));
  // The folder "elsewhere" is never made by the test, and the check still reports on all three
  // recordings.
  const FolderCheck check = CheckRecordingFolder(dir.path(), dir / "elsewhere" / "Record-wav.txt");
  ASSERT_EQ(check.recordings.size(), 3u);
  EXPECT_TRUE(check.recordings[0].refusals.empty());
  EXPECT_TRUE(check.recordings[1].refusals.empty());
  // Only the third is refused, with the words the pack uses in the case total_past_the_data_area.
  EXPECT_EQ(check.recordings[2].refusals,
            std::vector<std::string>{"Recording \"" + (dir / "3.wav").string() +
                                     "\" does not fit the archive: its 2,000,000 sample bytes bring the sample data to "
                                     "6,000,000 bytes, more than the 4,192,240 bytes the archive holds"});
  EXPECT_FALSE(check.Clean());
}

// One byte past the limit needs no more disk than an archive does, on any
// file system (Wine's files are not sparse).
TEST(ReadArchiveFile, RefusesAFileOneByteLargerThanAnyArchive) {
  TempDir dir;
  WriteFile(dir / "big.tb", {});
  std::filesystem::resize_file(dir / "big.tb", 4194304 + 1);
  EXPECT_EQ(
      MessageOf([&] { ReadArchiveFile(dir / "big.tb"); }),
      "Archive \"" + (dir / "big.tb").string() + "\" is 4,194,305 bytes long; an archive is at most 4,194,304 bytes");
  // Cut back by that one byte the same file is read, so the limit itself is allowed. Its content
  // does not matter here.
  std::filesystem::resize_file(dir / "big.tb", 4194304);
  EXPECT_EQ(ReadArchiveFile(dir / "big.tb").size(), 4194304u);
}

class UnpackTest : public ::testing::Test {
 protected:
  // Writes an archive of 2067 bytes: the sample 7 at 2064 for entry 1, and 8 and 9 from 2065 =
  // 0x811 for entry 3. The entries go to 16 + 8 * 1 and 16 + 8 * 3.
  UnpackTest() {
    // Entries 1 and 3 with one and two samples.
    Bytes archive(2064, 0xFF);
    archive[0] = 0;
    const Bytes one = {0x10, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0xFF};
    const Bytes three = {0x11, 0x08, 0x00, 0x00, 0x02, 0x00, 0x00, 0xFF};
    std::copy(one.begin(), one.end(), archive.begin() + 16 + 8);
    std::copy(three.begin(), three.end(), archive.begin() + 16 + 24);
    for (std::uint8_t b : {7, 8, 9}) archive.push_back(b);
    WriteFile(dir_ / "bank.tb", archive);
  }
  TempDir dir_;
  // Only named here, not made: the unpack has to make the folder itself.
  std::filesystem::path out_ = dir_ / "out";
};

TEST_F(UnpackTest, WritesEachEntryAsAPlainWav) {
  EXPECT_EQ(UnpackArchive(dir_ / "bank.tb", out_).entries.size(), 2u);
  EXPECT_EQ(ReadFile(out_ / "1.wav"), Wav({7}));
  EXPECT_EQ(ReadFile(out_ / "3.wav"), Wav({8, 9}));
}

// 1.wav was free to be written, but the refusal covers the whole unpack, so it must not appear.
// The second call, with the option set, replaces 3.wav.
TEST_F(UnpackTest, RefusesToReplaceExistingRecordingsUnlessAsked) {
  std::filesystem::create_directory(out_);
  WriteFile(out_ / "3.wav", Bytes({'o', 'r', 'i', 'g'}));
  EXPECT_EQ(
      MessageOf([&] { UnpackArchive(dir_ / "bank.tb", out_); }),
      "Folder \"" + out_.string() + "\" already holds \"3.wav\", which the unpack would replace; nothing was written");
  EXPECT_EQ(testing::FolderEntries(out_), std::vector<std::string>{"3.wav"});
  EXPECT_EQ(ReadFile(out_ / "3.wav"), Bytes({'o', 'r', 'i', 'g'}));

  UnpackArchive(dir_ / "bank.tb", out_, {.replaceExisting = true});
  EXPECT_EQ(ReadFile(out_ / "3.wav"), Wav({8, 9}));
}

TEST(Unpack, RefusalNamesTwentyFilesAndCountsTheRest) {
  TempDir dir;
  // 25 entries of one sample each, every one already in the folder.
  Bytes archive(2064, 0xFF);
  for (std::uint32_t k = 0; k < 25; ++k) {
    // Runs from 2064 to 2088 = 0x828, so the two low bytes are enough and the third stays 0.
    const std::uint32_t offset = 2064 + k;
    const Bytes entry = {
        static_cast<std::uint8_t>(offset & 0xFF), static_cast<std::uint8_t>(offset >> 8), 0, 0, 1, 0, 0, 0xFF};
    std::copy(entry.begin(), entry.end(), archive.begin() + 16 + 8 * k);
    archive.push_back(128);
    WriteFile(dir / (std::to_string(k) + ".wav"), Bytes{1});
  }
  WriteFile(dir / "bank.tb", archive);
  std::string named;
  // Builds the list "0.wav" to "19.wav" in quotes, with a comma before each name but the first;
  // the other 25 - 20 = 5 are only counted.
  for (int k = 0; k < 20; ++k) named += (k > 0 ? ", \"" : "\"") + std::to_string(k) + ".wav\"";
  EXPECT_EQ(MessageOf([&] { UnpackArchive(dir / "bank.tb", dir.path()); }),
            "Folder \"" + dir.path().string() + "\" already holds " + named +
                " and 5 more, which the unpack would replace; nothing was written");
}

TEST_F(UnpackTest, WritesNothingWhenOneFileCannotBeWritten) {
  // With replaceExisting the unpack gets past its check for existing names, and a folder called
  // 3.wav stops it at the writing. 1.wav must not stay behind.
  std::filesystem::create_directories(out_ / "3.wav");
  EXPECT_THROW(UnpackArchive(dir_ / "bank.tb", out_, {.replaceExisting = true}), EFCreateError);
  EXPECT_EQ(testing::FolderEntries(out_), std::vector<std::string>{"3.wav"});
}

TEST_F(UnpackTest, FileInTheWayOfTheFolderIsNamed) {
  WriteFile(out_, Bytes({1}));
  const std::string message = MessageOf([&] { UnpackArchive(dir_ / "bank.tb", out_); });
  // Finding the text at position 0 means the message starts with it; the system's own reason,
  // which differs between systems, follows and is not compared.
  EXPECT_EQ(message.rfind("Cannot create folder \"" + out_.string() + "\". ", 0), 0u) << message;
}

TEST_F(UnpackTest, DamagedArchiveWritesNothing) {
  Bytes archive = ReadFile(dir_ / "bank.tb");
  // One byte less than the 2067 of the fixture: entry 3 now reaches past the end. Entry 1 is still
  // whole, but the archive is refused before even the folder is made.
  archive.resize(2066);  // entry 3's second sample is gone
  WriteFile(dir_ / "bank.tb", archive);
  EXPECT_THROW(UnpackArchive(dir_ / "bank.tb", out_), EArchiveError);
  EXPECT_FALSE(std::filesystem::exists(out_));
}

}  // namespace
}  // namespace tamberlo
