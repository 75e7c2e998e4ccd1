// The takes beside a list: their files byte for byte, their numbers never
// used twice, a discarded take moved aside, and what a full disk does.

#include "tamberlo/takes.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "scratch_mount.h"
#include "tamberlo/files.h"
#include "tamberlo/settings.h"

namespace tamberlo::takes {
namespace {

using testing::Bytes;
using testing::FolderEntries;
using testing::MessageOf;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(Takes, AreCanonical16BitMonoWavsNumberedUpNeverTwiceAndDiscardedAside) {
  const TempDir list;
  const std::vector<std::int16_t> samples = {1, -2, 32767};
  EXPECT_EQ(SaveTake(list.path(), kLanguageEnglish, "HELLO", samples, 48000), 1);
  // RIFF, 36 + 6 bytes, WAVE, fmt of 16 bytes: PCM, 1 channel, 48000 Hz,
  // 96000 bytes a second, 2 bytes a frame, 16 bits; data of 6 bytes.
  const Bytes expected = {'R', 'I', 'F', 'F', 42,  0,   0, 0,    'W',  'A', 'V', 'E',  'f',  'm',  't',  ' ', 16,
                          0,   0,   0,   1,   0,   1,   0, 0x80, 0xBB, 0,   0,   0x00, 0x77, 0x01, 0,    2,   0,
                          16,  0,   'd', 'a', 't', 'a', 6, 0,    0,    0,   1,   0,    0xFE, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(ReadFile(list / "takes/english/HELLO-1.wav"), expected);
  EXPECT_EQ(ReadTake(list / "takes/english/HELLO-1.wav").samples, samples);

  EXPECT_EQ(SaveTake(list.path(), kLanguageEnglish, "HELLO", samples, 48000), 2);
  EXPECT_EQ(SaveTake(list.path(), kLanguageEnglish, "BYE", samples, 48000), 1);
  DiscardTake(list.path(), kLanguageEnglish, "HELLO", 2);
  EXPECT_EQ(KeptTakes(list.path(), kLanguageEnglish, "HELLO"), std::vector<int>{1});
  EXPECT_EQ(FolderEntries(list / "takes/english/discarded"), std::vector<std::string>{"HELLO-2.wav"});
  // The discarded number is not used again, nor one that differs only in
  // capitals (one file where names ignore case).
  WriteFile(list / "takes/english/hello-6.wav", expected);
  EXPECT_EQ(SaveTake(list.path(), kLanguageEnglish, "HELLO", samples, 48000), 7);
  EXPECT_EQ(KeptTakes(list.path(), kLanguageEnglish, "HELLO"), (std::vector<int>{1, 7}));
  EXPECT_EQ(SaveTake(list.path(), kLanguageChinese, "HELLO", samples, 48000), 1);
  // Every prompt's at once, as each prompt's alone: no other capitals, no
  // leading zero, nothing discarded.
  WriteFile(list / "takes/english/HELLO_2-1.wav", expected);
  WriteFile(list / "takes/english/HELLO-07.wav", expected);
  WriteFile(list / "takes/english/HELLO-x.wav", expected);
  EXPECT_EQ(
      EveryKeptTake(list.path(), kLanguageEnglish),
      (std::map<std::string, std::vector<int>>{{"BYE", {1}}, {"HELLO", {1, 7}}, {"HELLO_2", {1}}, {"hello", {6}}}));
  EXPECT_EQ(RecordingCell(kLanguageEnglish, "HELLO", 7), "takes/english/HELLO-7.wav");
  EXPECT_EQ(TakeNumberOf("takes/english/HELLO-7.wav", kLanguageEnglish, "HELLO"), 7);
  EXPECT_EQ(TakeNumberOf("takes/english/HELLO-07.wav", kLanguageEnglish, "HELLO"), 0);
  EXPECT_EQ(TakeNumberOf("takes/chinese/HELLO-7.wav", kLanguageEnglish, "HELLO"), 0);
  EXPECT_EQ(TakeNumberOf("en/HELLO-7.wav", kLanguageEnglish, "HELLO"), 0);
}

TEST(Takes, ANewFileNeverReplacesOneThatAppearedMeanwhile) {
  const TempDir folder;
  WriteFile(folder / "HELLO-1.wav", {'m', 'i', 'n', 'e'});
  EXPECT_THROW(SaveNewFile(folder / "HELLO-1.wav", Bytes{1, 2}), EWouldReplaceError);
  EXPECT_EQ(ReadFile(folder / "HELLO-1.wav"), (Bytes{'m', 'i', 'n', 'e'}));
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"HELLO-1.wav"});
}

TEST(Takes, OtherBytesAreNoTake) {
  EXPECT_EQ(MessageOf([] {
              TakeFromWav(testing::Wav({1, 2, 3}), "x.wav");
            }),
            "\"x.wav\" is not a take as the studio writes them (16-bit mono PCM WAV, 44-byte header)");
}

#ifndef _WIN32
TEST(Takes, OnAFullDiskNothingIsLeftAndTheMessageSaysWhy) {
  testing::ScratchMount disk("size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::vector<std::int16_t> samples(48000, 5);  // 96 KB
  EXPECT_EQ(MessageOf([&] { SaveTake(disk.Path(), kLanguageEnglish, "HELLO", samples, 48000); }), "Stream write error");
  EXPECT_EQ(FolderEntries(disk.Path() / "takes/english"), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace tamberlo::takes
