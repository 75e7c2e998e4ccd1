#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tamberlo {

// Archive layout: a 16-byte header (byte 0 the language code), an index of
// 256 8-byte entries, then the sample data of every recording back to back.
inline constexpr std::size_t kBankImageSize = 4 * 1024 * 1024;  // the archive is built in place here
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kIndexEntries = 256;  // addressed by recording number 0-255
inline constexpr std::size_t kIndexEntrySize = 8;  // 3-byte offset, 0, 3-byte length, 0xFF
inline constexpr std::size_t kDataStart = kHeaderSize + kIndexEntries * kIndexEntrySize;  // 2064
inline constexpr std::size_t kMaxSampleData = kBankImageSize - kDataStart;                // 4,192,240
inline constexpr std::int32_t kMaxRecordingNumber = kIndexEntries - 1;

// One recording at a time passes through two buffers of this size.
inline constexpr std::size_t kRecordingFileBufferSize = 2 * 1024 * 1024;  // the whole file, header included
inline constexpr std::size_t kSampleStagingSize = 2 * 1024 * 1024;
inline constexpr std::size_t kWavHeaderSize = 44;      // the canonical header; samples follow it
inline constexpr std::size_t kWavDataSizeOffset = 40;  // little-endian 32-bit data size
inline constexpr std::size_t kMaxRecordingData = kRecordingFileBufferSize - kWavHeaderSize;

// Offsets and lengths are stored in 24 bits.
static_assert(kBankImageSize < (std::size_t{1} << 24));

inline constexpr std::uint8_t kLanguageChinese = 0;
inline constexpr std::uint8_t kLanguageEnglish = 1;

// Entry names in the system's own form, so that each opens again under
// exactly its own name.
using RecordingNames = std::vector<std::filesystem::path>;

// What a pack did with one recording, for front ends that report it.
struct PackedRecording {
  std::int32_t index = 0;  // position in the list
  std::filesystem::path name;
  std::int32_t number = 0;
  std::int32_t sampleBytes = 0;
  std::uint32_t clippedSamples = 0;  // samples the gain clamped to 0 or 255
};
using PackObserver = std::function<void(const PackedRecording&)>;

// The working storage of one run: the bank image in which the archive is
// built and the buffers one recording passes through. The window keeps one
// for the whole run; a test or the command line makes its own.
class VoiceBank {
 public:
  VoiceBank();
  VoiceBank(const VoiceBank&) = delete;
  VoiceBank& operator=(const VoiceBank&) = delete;

 private:
  std::unique_ptr<std::uint8_t[]> storage_;  // all three buffers, zero-filled

 public:
  const std::span<std::uint8_t, kBankImageSize> BankImage;
  std::int32_t BankDataSize = 0;
  const std::span<std::uint8_t, kSampleStagingSize> SampleStaging;
  const std::span<std::uint8_t, kRecordingFileBufferSize> RecordingFileBuffer;
  std::int32_t RecordingSampleCount = 0;
  std::int32_t RecordingFileSize = 0;  // length of the last recording file loaded
  std::int32_t RecordingCount = 0;
  float Gain = 0.0f;

  // Done each time a folder is chosen, before the scan.
  void FillImage();
  void SetLanguage(std::uint8_t code) { BankImage[0] = code; }

  // Loads one recording, applies Gain and copies its samples to dest.
  // Returns the number of sample bytes. When clippedSamples is given it
  // receives how many samples the gain clamped.
  std::int32_t LoadRecordingSamples(const std::filesystem::path& path, std::span<std::uint8_t> dest,
                                    std::uint32_t* clippedSamples = nullptr);
  // The same from a recording's bytes already in memory; label names the
  // recording in messages.
  std::int32_t LoadRecordingSamplesFromBytes(std::span<const std::uint8_t> file, const std::string& label,
                                             std::span<std::uint8_t> dest, std::uint32_t* clippedSamples = nullptr);

  // Packs the first count names (recordings in folder) into the image:
  // index entries and sample data. Throws, leaving no archive to save, when
  // a recording cannot be read or breaks a limit of the layout.
  void PackRecordings(const std::filesystem::path& folder, std::span<const std::filesystem::path> names,
                      std::int32_t count, const PackObserver& observer = {});

  // The archive as it is to be written: header, index and sample data.
  std::span<const std::uint8_t> ArchiveBytes() const;

 private:
  // label is only asked for when there is a message to make.
  std::int32_t TakeSamples(std::size_t fileSize, const std::function<std::string()>& label,
                           std::span<std::uint8_t> dest, std::uint32_t* clippedSamples);
};

// The index entry of a recording: its recording number, refused when the
// index has no entry for it. path names the recording in the message.
std::int32_t IndexEntryNumber(const std::filesystem::path& name, const std::filesystem::path& path);

// Refuses a recording whose samples would carry the data area past its end.
void CheckDataAreaRoom(const std::filesystem::path& path, std::size_t packedSoFar, std::size_t sampleBytes);

// Reads a whole file into buffer and returns its length. A file that does
// not fit the buffer is refused before it is read.
std::int32_t LoadWholeFile(const std::filesystem::path& path, std::span<std::uint8_t> buffer);

// Reads a whole file of any length.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path);

// Writes bytes as the whole content of path. The file is replaced in one
// step: the bytes go to a temporary file beside it, which is flushed and
// renamed over it, so a failure leaves any earlier file as it was.
void SaveBuffer(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace tamberlo
