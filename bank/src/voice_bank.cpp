#include "tamberlo/voice_bank.h"

#include <algorithm>
#include <cstring>

#include "file_access.h"
#include "little_endian.h"
#include "pack_checks.h"
#include "tamberlo/errors.h"
#include "tamberlo/gain.h"
#include "tamberlo/text.h"

namespace tamberlo {
namespace {

constexpr std::size_t kStorageSize = kBankImageSize + kSampleStagingSize + kRecordingFileBufferSize;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string TooLongMessage(const std::string& label, std::uint64_t size, std::size_t limit) {
  return "Recording " + Quoted(label) + " is " + std::to_string(size) +
         " bytes long; a recording file may be at most " + std::to_string(limit) + " bytes";
}

}  // namespace

VoiceBank::VoiceBank()
    : storage_(new std::uint8_t[kStorageSize]()),
      BankImage(storage_.get(), kBankImageSize),
      SampleStaging(storage_.get() + kBankImageSize, kSampleStagingSize),
      RecordingFileBuffer(storage_.get() + kBankImageSize + kSampleStagingSize, kRecordingFileBufferSize) {}

void VoiceBank::FillImage() { std::fill(BankImage.begin(), BankImage.end(), std::uint8_t{0xFF}); }

std::int32_t LoadWholeFile(const std::filesystem::path& path, std::span<std::uint8_t> buffer) {
  std::uint64_t size = 0;
  platform::File file = OpenForReading(path, size);
  if (size > buffer.size()) throw ELimitError(TooLongMessage(FullPathText(path), size, buffer.size()));
  // Read into a transient copy first, so that a short read leaves the
  // buffer as it was.
  std::unique_ptr<std::uint8_t[]> transient(new std::uint8_t[size == 0 ? 1 : size]);
  ReadExactly(file, path, transient.get(), size);
  std::memcpy(buffer.data(), transient.get(), static_cast<std::size_t>(size));
  return static_cast<std::int32_t>(size);
}

std::int32_t VoiceBank::LoadRecordingSamples(const std::filesystem::path& path, std::span<std::uint8_t> dest,
                                             std::uint32_t* clippedSamples) {
  const std::int32_t size = LoadWholeFile(path, RecordingFileBuffer);
  return TakeSamples(
      static_cast<std::size_t>(size), [&] { return FullPathText(path); }, dest, clippedSamples);
}

std::int32_t VoiceBank::LoadRecordingSamplesFromBytes(std::span<const std::uint8_t> file, const std::string& label,
                                                      std::span<std::uint8_t> dest, std::uint32_t* clippedSamples) {
  if (file.size() > RecordingFileBuffer.size()) {
    throw ELimitError(TooLongMessage(label, file.size(), RecordingFileBuffer.size()));
  }
  std::copy(file.begin(), file.end(), RecordingFileBuffer.begin());
  return TakeSamples(
      file.size(), [&] { return label; }, dest, clippedSamples);
}

std::int32_t VoiceBank::TakeSamples(std::size_t fileSize, const std::function<std::string()>& label,
                                    std::span<std::uint8_t> dest, std::uint32_t* clippedSamples) {
  if (fileSize < kWavHeaderSize) {
    throw ELimitError("Recording " + Quoted(label()) + " is " + std::to_string(fileSize) +
                      " bytes long, shorter than the 44-byte WAV header");
  }
  const std::uint32_t dataSize = WavDataSize(RecordingFileBuffer);
  const std::size_t available = fileSize - kWavHeaderSize;
  if (dataSize > available) {
    throw ELimitError("Recording " + Quoted(label()) +
                      " does not have the plain 44-byte WAV header this tool reads: its data size field says " +
                      std::to_string(dataSize) + " bytes, but " + std::to_string(available) +
                      " bytes follow the header");
  }
  if (dataSize > dest.size()) {
    throw ELimitError("Recording " + Quoted(label()) + " has " + std::to_string(dataSize) + " sample bytes; at most " +
                      std::to_string(dest.size()) + " fit");
  }
  recordingFileSize_ = fileSize;
  RecordingSampleCount = static_cast<std::int32_t>(dataSize);
  std::uint8_t* samples = RecordingFileBuffer.data() + kWavHeaderSize;
  if (clippedSamples != nullptr) *clippedSamples = CountClippedSamples({samples, dataSize}, Gain);
  ApplyGain(samples, dataSize, Gain);
  std::memcpy(dest.data(), samples, dataSize);
  return RecordingSampleCount;
}

std::vector<std::string> VoiceBank::LastRecordingHeaderProblems() const {
  const std::span<const std::uint8_t> file(RecordingFileBuffer);
  return PlainWavProblems(file.first(std::min(kWavHeaderSize, recordingFileSize_)), recordingFileSize_);
}

std::int32_t IndexEntryNumber(const std::filesystem::path& name, const std::filesystem::path& path) {
  const std::int32_t number = RecordingNumber(name);
  if (number > kMaxRecordingNumber) {
    throw ELimitError("Recording " + Quoted(FullPathText(path)) + " has recording number " + std::to_string(number) +
                      "; the archive's index holds numbers 0 to " + std::to_string(kMaxRecordingNumber));
  }
  return number;
}

void CheckDataAreaRoom(const std::filesystem::path& path, std::size_t packedSoFar, std::size_t sampleBytes) {
  const std::size_t total = packedSoFar + sampleBytes;
  if (total > kMaxSampleData) {
    throw ELimitError("Recording " + Quoted(FullPathText(path)) + " does not fit the archive: its " +
                      std::to_string(sampleBytes) + " sample bytes bring the sample data to " + std::to_string(total) +
                      " bytes, more than the " + std::to_string(kMaxSampleData) + " bytes the archive holds");
  }
}

void VoiceBank::PackRecordings(const std::filesystem::path& folder, std::span<const std::filesystem::path> names,
                               std::int32_t count, const PackObserver& observer, const RecordingReader& reader) {
  BankDataSize = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (static_cast<std::size_t>(i) >= names.size()) throw EListError(i);
    const std::filesystem::path& name = names[static_cast<std::size_t>(i)];
    const std::filesystem::path path = folder / name;
    const std::int32_t number = IndexEntryNumber(name, path);

    std::uint32_t clipped = 0;
    std::uint32_t* clippedOut = observer ? &clipped : nullptr;
    const std::int32_t size =
        reader ? LoadRecordingSamplesFromBytes(reader(path), FullPathText(path), SampleStaging, clippedOut)
               : LoadRecordingSamples(path, SampleStaging, clippedOut);
    CheckDataAreaRoom(path, static_cast<std::size_t>(BankDataSize), static_cast<std::size_t>(size));
    const std::size_t offset = kDataStart + static_cast<std::size_t>(BankDataSize);
    std::memcpy(BankImage.data() + offset, SampleStaging.data(), static_cast<std::size_t>(size));
    EncodeIndexEntry(BankImage.subspan(IndexEntryOffset(static_cast<std::size_t>(number))).first<kIndexEntrySize>(),
                     {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(size)});
    BankDataSize += size;
    if (observer) observer({i, name, number, size, clipped, LastRecordingHeaderProblems()});
  }
}

std::span<const std::uint8_t> VoiceBank::ArchiveBytes() const {
  return std::span<const std::uint8_t>(BankImage).first(kDataStart + static_cast<std::size_t>(BankDataSize));
}

}  // namespace tamberlo
