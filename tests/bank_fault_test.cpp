// Faults of the file system around a pack: each ends with the right
// message, no partial archive and an existing archive byte for byte as it was.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fixtures.h"
#include "scratch_mount.h"
#include "tamberlo/archive.h"
#include "tamberlo/errors.h"
#include "tamberlo/scan.h"
#include "tamberlo/voice_bank.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tamberlo {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;
using testing::Wav;
using testing::WriteFile;

// Seven bytes that cannot pass for a packed archive, which needs at least its 2064-byte head. If a
// failed save touched the file at all, the comparison with this value shows it.
const Bytes kExisting = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

// Shared two-step flow: ChooseFolder scans the recordings and PackAndSave later packs them from
// the remembered names. Tests break a file or folder between the two calls, so the pack meets a
// disk that no longer matches the scan.
class FaultTest : public ::testing::Test {
 protected:
  void ChooseFolder() {
    bank_.FillImage();
    // The scan fills names_ and writes the listing into work_, so the listing never appears among
    // the recordings. The count is kept for the pack, which does not scan again.
    bank_.RecordingCount = ScanRecordingFolder(recordings_.path(), names_, work_ / "Record-wav.txt").count;
    // At this gain sample bytes reach the archive unchanged, which the test that compares packed
    // bytes relies on.
    bank_.Gain = 1.0f;
  }

  // The message of the pack and save, or "" when both succeed.
  std::string PackAndSave(const std::filesystem::path& archive) {
    try {
      // The whole archive is built in memory before SaveBuffer runs. When a recording cannot be
      // opened, the exception skips the save and the existing archive is never reached.
      bank_.PackRecordings(recordings_.path(), names_, bank_.RecordingCount);
      SaveBuffer(archive, bank_.ArchiveBytes());
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  }

  // Kept apart from work_ so that a test can delete the whole recording folder and still check the
  // archive.
  TempDir recordings_;
  TempDir work_;
  VoiceBank bank_;
  RecordingNames names_;
};

#ifndef _WIN32
using testing::IsRoot;
using testing::ScratchMount;

TEST_F(FaultTest, FullDiskIsAWriteErrorAndKeepsTheEarlierArchive) {
  ScratchMount disk("size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const auto archive = disk.Path() / "bank.tb";
  WriteFile(archive, kExisting);
  // 100,000 samples plus the 2064 bytes before them make 102,064 bytes, well over the 65,536 the
  // disk holds, so the save runs out of space partway.
  WriteFile(recordings_ / "1.wav", Wav(Bytes(100'000, 0x80)));
  ChooseFolder();
  EXPECT_EQ(PackAndSave(archive), "Stream write error");
  EXPECT_EQ(ReadFile(archive), kExisting);
  // Listing the folder also catches a leftover partial file under another name, which comparing
  // bank.tb alone would miss.
  EXPECT_EQ(testing::FolderEntries(disk.Path()), std::vector<std::string>{"bank.tb"});
}

TEST_F(FaultTest, UnpackThatFailsRemovesTheFolderItMade) {
  ScratchMount disk("size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // Two entries of 100,000 samples: more than the disk holds.
  Bytes archive(2064, 0xFF);
  // An entry is a little-endian 32-bit offset, then a 24-bit length: 0x00000810 is 2064, the first
  // byte after the table, and 0x0186A0 is 100,000. The second entry starts where this one ends, at
  // 0x00018EB0, or 102,064.
  const Bytes one = {0x10, 0x08, 0x00, 0x00, 0xA0, 0x86, 0x01, 0xFF};
  const Bytes two = {0xB0, 0x8E, 0x01, 0x00, 0xA0, 0x86, 0x01, 0xFF};
  // The table starts at byte 16 with 8 bytes per entry, so these copies fill entries 1 and 2.
  // Entry 0 and the rest stay 0xFF.
  std::copy(one.begin(), one.end(), archive.begin() + 16 + 8);
  std::copy(two.begin(), two.end(), archive.begin() + 16 + 16);
  archive.resize(2064 + 200'000, 0x80);
  WriteFile(work_ / "bank.tb", archive);
  EXPECT_THROW(UnpackArchive(work_ / "bank.tb", disk.Path() / "new" / "out"), EStreamError);
  // Neither "new" nor "out" existed before the call, so both levels must be gone, not just the
  // innermost folder.
  EXPECT_EQ(testing::FolderEntries(disk.Path()), std::vector<std::string>{});
}

TEST_F(FaultTest, FolderThatIsNotWritableIsACreateError) {
  WriteFile(recordings_ / "1.wav", Wav({1, 2}));
  ChooseFolder();
  std::filesystem::path folder;
  // Declared outside the branch because the checks at the end still read through the mount.
  ScratchMount readOnly("size=64k");
  if (IsRoot()) {
    // Permissions do not stop root; a read-only file system does.
    if (!readOnly.Mounted()) GTEST_SKIP() << "mounting a tmpfs failed";
    folder = readOnly.Path();
    // The earlier archive has to be written before the remount, since nothing can be created
    // afterwards.
    WriteFile(folder / "bank.tb", kExisting);
    ASSERT_TRUE(readOnly.Remount("ro"));
  } else {
    folder = work_ / "locked";
    std::filesystem::create_directory(folder);
    WriteFile(folder / "bank.tb", kExisting);
    // Read and execute stay on so that the final checks can list the folder and read the archive;
    // without write, no new file can be created in it.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  const auto archive = folder / "bank.tb";
  const std::string reason = IsRoot() ? "Read-only file system" : "Permission denied";
  EXPECT_EQ(PackAndSave(archive),
            "Cannot create file \"" + archive.string() + "\". Folder \"" + folder.string() + "\": " + reason);
  EXPECT_EQ(ReadFile(archive), kExisting);
  EXPECT_EQ(testing::FolderEntries(folder), std::vector<std::string>{"bank.tb"});
}

TEST_F(FaultTest, RecordingThatBecameUnreadableCannotBeOpened) {
  if (IsRoot()) GTEST_SKIP() << "root reads a file whatever its permissions";
  WriteFile(recordings_ / "1.wav", Wav({1}));
  ChooseFolder();
  std::filesystem::permissions(recordings_ / "1.wav", std::filesystem::perms::none);
  WriteFile(work_ / "bank.tb", kExisting);
  EXPECT_EQ(PackAndSave(work_ / "bank.tb"),
            "Cannot open file \"" + (recordings_ / "1.wav").string() + "\". Permission denied");
  EXPECT_EQ(ReadFile(work_ / "bank.tb"), kExisting);
}

TEST_F(FaultTest, RecordingThatBecameAPipeIsRefusedWithoutWaiting) {
  WriteFile(recordings_ / "1.wav", Wav({1}));
  ChooseFolder();
  std::filesystem::remove(recordings_ / "1.wav");
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here. A
  // pack that simply opened the file would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((recordings_ / "1.wav").c_str(), 0666), 0);
  WriteFile(work_ / "bank.tb", kExisting);
  EXPECT_EQ(PackAndSave(work_ / "bank.tb"),
            "Cannot open file \"" + (recordings_ / "1.wav").string() + "\". It is not a regular file");
  EXPECT_EQ(ReadFile(work_ / "bank.tb"), kExisting);
}

TEST_F(FaultTest, NameThatIsNotUtf8PacksFromExactlyThatFile) {
  // Written before the "1-" file although it is expected second, so the record order cannot come
  // from the order of creation.
  WriteFile(recordings_ / "2-\xff\xfe.wav", Wav({7, 8}));
  WriteFile(recordings_ / "1-\xc3\xa9.wav", Wav({5}));
  ChooseFolder();
  ASSERT_EQ(PackAndSave(work_ / "bank.tb"), "");
  const Bytes archive = ReadFile(work_ / "bank.tb");
  // Samples start at 2064: 5 from the first name, then 7 and 8 from the second.
  EXPECT_EQ(Bytes(archive.begin() + 2064, archive.end()), Bytes({5, 7, 8}));
  // The listing shows each invalid byte, 0xFF and 0xFE, as one U+FFFD (EF BF BD), while the pack
  // still finds the file by its original bytes. The valid é passes through unchanged.
  EXPECT_EQ(testing::ReadText(work_ / "Record-wav.txt"),
            "Record 0,1-\xc3\xa9.wav\r\nRecord 1,2-\xef\xbf\xbd\xef\xbf\xbd.wav\r\n");
}
#endif

#ifdef _WIN32
// Recordings are opened shared for reading only: one that another program
// holds open for writing is refused as in use.
TEST_F(FaultTest, RecordingHeldOpenForWritingIsRefused) {
  WriteFile(recordings_ / "1.wav", Wav({1}));
  ChooseFolder();
  // The writer itself allows others to read and write, so the refusal can only come from the
  // sharing mode the pack asks for.
  HANDLE writer = CreateFileW((recordings_ / "1.wav").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  WriteFile(work_ / "bank.tb", kExisting);
  const std::string message = PackAndSave(work_ / "bank.tb");
  // Closed before the checks, because Windows will not delete a file held open without delete
  // sharing, and the folder has to be cleaned up.
  CloseHandle(writer);
  EXPECT_EQ(message, "Cannot open file \"" + (recordings_ / "1.wav").string() + "\". It is in use by another program");
  EXPECT_EQ(ReadFile(work_ / "bank.tb"), kExisting);
}

TEST_F(FaultTest, MessagesCarryTheFullWindowsPath) {
  testing::WorkingDirectory cwd(work_.path());
  try {
    // A relative path with forward slashes, while the expected message holds the absolute path
    // with the drive and backslashes.
    SaveBuffer("missing/bank.tb", Bytes({1}));
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    const std::string full = (work_ / "missing" / "bank.tb").string();
    // Guards the expected value itself: it must begin with a drive, as in "C:\", or the comparison
    // below would prove little.
    ASSERT_EQ(full.substr(1, 2), ":\\");
    EXPECT_EQ(e.Message(), "Cannot create file \"" + full + "\". Folder \"" + (work_ / "missing").string() +
                               "\": " + testing::NoSuchFolderText());
  }
}
#endif

TEST_F(FaultTest, RecordingThatVanishedCannotBeOpened) {
  WriteFile(recordings_ / "1.wav", Wav({1}));
  WriteFile(recordings_ / "2.wav", Wav({2}));
  ChooseFolder();
  // Only the second recording goes, so the pack fails after a first one that can still be read.
  std::filesystem::remove(recordings_ / "2.wav");
  WriteFile(work_ / "bank.tb", kExisting);
  const std::string message = PackAndSave(work_ / "bank.tb");
  // rfind with position 0 matches only at the start, so this is a prefix test. The system's reason
  // after it differs between platforms and is left open.
  EXPECT_EQ(message.rfind("Cannot open file \"" + (recordings_ / "2.wav").string() + "\". ", 0), 0u) << message;
  EXPECT_EQ(ReadFile(work_ / "bank.tb"), kExisting);
}

TEST_F(FaultTest, RecordingFolderRemovedAfterTheScan) {
  WriteFile(recordings_ / "3.wav", Wav({1}));
  ChooseFolder();
  std::filesystem::remove_all(recordings_.path());
  WriteFile(work_ / "bank.tb", kExisting);
  const std::string message = PackAndSave(work_ / "bank.tb");
  // The error names the recording, not the missing folder, because the pack goes by the scanned
  // names.
  EXPECT_EQ(message.rfind("Cannot open file \"" + (recordings_ / "3.wav").string() + "\". ", 0), 0u) << message;
  EXPECT_EQ(ReadFile(work_ / "bank.tb"), kExisting);
  EXPECT_EQ(testing::FolderEntries(work_.path()), (std::vector<std::string>{"Record-wav.txt", "bank.tb"}));
}

TEST_F(FaultTest, RecordingReplacedByAFolder) {
  WriteFile(recordings_ / "4.wav", Wav({1}));
  ChooseFolder();
  std::filesystem::remove(recordings_ / "4.wav");
  // POSIX lets a folder be opened for reading, so a successful open is not enough to accept the
  // recording.
  std::filesystem::create_directory(recordings_ / "4.wav");
  WriteFile(work_ / "bank.tb", kExisting);
  const std::string message = PackAndSave(work_ / "bank.tb");
  EXPECT_EQ(message.rfind("Cannot open file \"" + (recordings_ / "4.wav").string() + "\". ", 0), 0u) << message;
  EXPECT_EQ(ReadFile(work_ / "bank.tb"), kExisting);
}

}  // namespace
}  // namespace tamberlo
