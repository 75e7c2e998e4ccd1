#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tamberlo/archive_format.h"
#include "tamberlo/wav_format.h"

namespace tamberlo {

// One recording at a time passes through two buffers of this size.
inline constexpr std::size_t kRecordingFileBufferSize = 2 * 1024 * 1024;  // the whole file, header included
inline constexpr std::size_t kSampleStagingSize = 2 * 1024 * 1024;
inline constexpr std::size_t kMaxRecordingData = kRecordingFileBufferSize - kWavHeaderSize;

// Entry names in the system's own form, so that each opens again under
// exactly its own name.
using RecordingNames = std::vector<std::filesystem::path>;

// What a pack did with one recording, for front ends that report it.
struct PackedRecording {
  std::int32_t index = 0;  // position in the list
  std::filesystem::path name;
  std::int32_t number = 0;
  std::int32_t sampleBytes = 0;
  std::uint32_t clippedSamples = 0;   // samples the gain clamped to 0 or 255
  std::vector<std::string> warnings;  // what the user should know about it (a header that is not plain, say)
  bool notPlain = false;              // taken byte for byte although its header is not the plain one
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
  struct FreeStorage {
    void operator()(std::uint8_t* storage) const noexcept;
  };
  // All three buffers, zero-filled: the system's fresh pages, which take no
  // memory until touched (a pack touches little of the two buffers).
  std::unique_ptr<std::uint8_t[], FreeStorage> storage_;
  std::size_t recordingFileSize_ = 0;  // length of the last recording file loaded

 public:
  const std::span<std::uint8_t, kBankImageSize> BankImage;
  std::int32_t BankDataSize = 0;
  const std::span<std::uint8_t, kSampleStagingSize> SampleStaging;
  const std::span<std::uint8_t, kRecordingFileBufferSize> RecordingFileBuffer;
  std::int32_t RecordingSampleCount = 0;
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

  // Empties the data area, as every pack begins: the next recording added
  // is placed first. The index and the header keep what they hold.
  void EmptyDataArea() { BankDataSize = 0; }
  // A new bank for the command line and the prompt lists: the image
  // filled, the language and gain set, the data area empty.
  void StartNewBank(std::uint8_t languageCode, float gain);
  // Places one recording's samples (before the gain) after the data packed
  // so far with Gain applied, and points index entry number at them.
  // Returns how many samples the gain clamped to 0 or 255. Throws
  // ELimitError naming label when the index has no entry number or the
  // samples do not fit.
  std::uint32_t AddRecording(std::int32_t number, std::span<const std::uint8_t> samples, const std::string& label);

  // Packs the first count names (recordings in folder) into the image, one
  // AddRecording each, from the start of the data area. Throws, leaving no
  // archive to save, when a recording cannot be read or breaks a limit of
  // the layout.
  void PackRecordings(const std::filesystem::path& folder, std::span<const std::filesystem::path> names,
                      std::int32_t count, const PackObserver& observer = {});

  // The archive as it is to be written: header, index and sample data.
  std::span<const std::uint8_t> ArchiveBytes() const;

  // What keeps the last recording loaded from being a plain WAV.
  std::vector<std::string> LastRecordingHeaderProblems() const;

 private:
  // The samples of the recording file in RecordingFileBuffer, its header
  // checked, the gain not yet applied. label is only asked for when there
  // is a message to make.
  std::span<std::uint8_t> LoadedSamples(std::size_t fileSize, const std::function<std::string()>& label);
  std::int32_t ScaleInto(std::span<std::uint8_t> samples, std::span<std::uint8_t> dest,
                         const std::function<std::string()>& label, std::uint32_t* clippedSamples);
};

// The limits a pack enforces, shared with the folder check so that the two
// cannot disagree. label names the recording in the message.
// Refuses a recording number the index has no entry for.
void CheckIndexNumber(std::int32_t number, const std::string& label);
// Refuses samples longer than one recording may be, or that would carry the
// data area past its end.
void CheckDataAreaRoom(const std::string& label, std::size_t packedSoFar, std::size_t sampleBytes);

// Why the pack, which takes a recording file byte for byte, stops at one of
// fileSize bytes (too long, shorter than the header, or a data size larger
// than what follows it); empty when it takes it. header holds the file's
// first bytes, at least kWavHeaderSize when fileSize allows; label names it.
std::string PackRefusal(std::span<const std::uint8_t> header, std::uint64_t fileSize, const std::string& label);

// What the user is told of a recording whose samples the gain clipped.
std::string GainClipsWarning(const std::string& name, std::uint32_t clipped);

// One recording as the device will play it: its samples as the pack writes
// them at gain, and the rate to play them at (see PlaybackRate). Refused as
// the pack refuses it.
struct PlayedRecording {
  std::vector<std::uint8_t> samples;
  std::uint32_t rate = 0;
};
PlayedRecording RecordingAsPacked(const std::filesystem::path& path, float gain);

// Reads a whole file into buffer and returns its length. A file that does
// not fit the buffer is refused before it is read.
std::int32_t LoadWholeFile(const std::filesystem::path& path, std::span<std::uint8_t> buffer);

// Writes bytes as the whole content of path. The file is replaced in one
// step: the bytes go to a file without a name (or a hidden temporary one)
// beside it, which is flushed and then takes the name, so a failure leaves
// any earlier file as it was and no stray file. A symbolic link is written
// through to the file it names, whose permissions are kept; a path that
// names anything but a regular file is refused.
void SaveBuffer(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace tamberlo
