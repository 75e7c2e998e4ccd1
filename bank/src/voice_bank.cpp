#include "tamberlo/voice_bank.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "little_endian.h"
#include "platform.h"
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

platform::File OpenForReading(const std::filesystem::path& path, std::uint64_t& size) {
  platform::File file;
  std::string error;
  if (!file.Open(path, platform::File::Mode::kRead, error)) throw EFOpenError(FullPathText(path), error);
  if (!file.Size(size)) throw EReadError();
  return file;
}

void ReadExactly(platform::File& file, std::uint8_t* into, std::uint64_t size) {
  const std::ptrdiff_t read = file.ReadFully(into, static_cast<std::size_t>(size));
  if (read < 0 || static_cast<std::uint64_t>(read) != size) throw EReadError();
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
  ReadExactly(file, transient.get(), size);
  std::memcpy(buffer.data(), transient.get(), static_cast<std::size_t>(size));
  return static_cast<std::int32_t>(size);
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::uint64_t size = 0;
  platform::File file = OpenForReading(path, size);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  ReadExactly(file, bytes.data(), size);
  return bytes;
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
  const std::uint32_t dataSize = le::Read(RecordingFileBuffer.data() + kWavDataSizeOffset, 4);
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
  RecordingFileSize = static_cast<std::int32_t>(fileSize);
  RecordingSampleCount = static_cast<std::int32_t>(dataSize);
  std::uint8_t* samples = RecordingFileBuffer.data() + kWavHeaderSize;
  if (clippedSamples != nullptr) *clippedSamples = CountClippedSamples({samples, dataSize}, Gain);
  ApplyGain(samples, dataSize, Gain);
  std::memcpy(dest.data(), samples, dataSize);
  return RecordingSampleCount;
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
                               std::int32_t count, const PackObserver& observer) {
  BankDataSize = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (static_cast<std::size_t>(i) >= names.size()) throw EListError(i);
    const std::filesystem::path& name = names[static_cast<std::size_t>(i)];
    const std::filesystem::path path = folder / name;
    const std::int32_t number = IndexEntryNumber(name, path);
    std::uint8_t* entry = BankImage.data() + kHeaderSize + static_cast<std::size_t>(number) * kIndexEntrySize;
    le::Write(entry, static_cast<std::uint32_t>(kDataStart + static_cast<std::size_t>(BankDataSize)), 3);
    entry[3] = 0;

    std::uint32_t clipped = 0;
    const std::int32_t size = LoadRecordingSamples(path, SampleStaging, observer ? &clipped : nullptr);
    CheckDataAreaRoom(path, static_cast<std::size_t>(BankDataSize), static_cast<std::size_t>(size));
    const std::size_t total = static_cast<std::size_t>(BankDataSize) + static_cast<std::size_t>(size);
    std::memcpy(BankImage.data() + kDataStart + BankDataSize, SampleStaging.data(), static_cast<std::size_t>(size));
    le::Write(entry + 4, static_cast<std::uint32_t>(size), 3);
    BankDataSize = static_cast<std::int32_t>(total);
    if (observer) observer({i, name, number, size, clipped});
  }
}

std::span<const std::uint8_t> VoiceBank::ArchiveBytes() const {
  return std::span<const std::uint8_t>(BankImage).first(kDataStart + static_cast<std::size_t>(BankDataSize));
}

void SaveBuffer(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const std::string fullPath = FullPathText(path);
  std::random_device entropy;
  platform::File file;
  std::filesystem::path temporary;
  std::string error;
  // A fresh name each try, in case an earlier run left one behind.
  for (int attempt = 0; attempt < 16 && !file.IsOpen(); ++attempt) {
    const std::uint64_t tag = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
    // A short name of its own, so that an archive name near the system's
    // length limit still leaves room for it.
    char name[32];
    std::snprintf(name, sizeof name, ".tamberlo-%016llx.part", static_cast<unsigned long long>(tag));
    temporary = path.parent_path() / name;
    std::error_code ec;
    if (!file.Open(temporary, platform::File::Mode::kCreateNew, error) && !std::filesystem::exists(temporary, ec)) {
      throw EFCreateError(fullPath, error);
    }
  }
  if (!file.IsOpen()) throw EFCreateError(fullPath, error);

  const bool written = file.WriteAll(bytes.data(), bytes.size()) && file.Sync();
  const bool closed = file.Close();
  if (!written || !closed) {
    platform::RemoveFileQuietly(temporary);
    throw EWriteError();
  }
  if (!platform::MoveOver(temporary, path, error)) {
    platform::RemoveFileQuietly(temporary);
    throw EFCreateError(fullPath, error);
  }
}

}  // namespace tamberlo
