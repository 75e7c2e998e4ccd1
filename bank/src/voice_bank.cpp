/*
 * Builds a bank image in memory from recording files: a recording is loaded into a shared buffer,
 * its header is checked, and its samples are placed in the image with the gain applied and an
 * index entry written. PackRecordings runs this path for a list of names, while AddRecording does
 * the placing for one recording. BankDataSize marks how much of the data area is used, and so
 * decides where the next samples go and where ArchiveBytes ends. The free functions apply the same
 * checks without a bank, for playing a recording or explaining a refusal.
 */
#include "tamberlo/voice_bank.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "file_access.h"
#include "platform.h"
#include "tamberlo/errors.h"
#include "tamberlo/gain.h"
#include "tamberlo/little_endian.h"
#include "tamberlo/message_text.h"
#include "tamberlo/recording_number.h"

namespace tamberlo {
namespace {

// One block holds the three areas in this order: image, staging, file buffer. The constructor's
// offsets and the size given to FreeZeroedPages both depend on it.
constexpr std::size_t kStorageSize = kBankImageSize + kSampleStagingSize + kRecordingFileBufferSize;

std::string TooLongMessage(const std::string& label, std::uint64_t size, std::size_t limit) {
  return "Recording " + Quoted(label) + " is " + GroupedNumber(size) + " bytes long; a recording file may be at most " +
         GroupedNumber(limit) + " bytes";
}

std::uint8_t* ZeroedStorage() {
  // The image is filled whole at each pack; the buffers after it are
  // touched only as far as a recording reaches.
  std::uint8_t* storage = platform::ZeroedPages(kStorageSize, kBankImageSize);
  if (storage == nullptr) throw std::bad_alloc();
  return storage;
}

}  // namespace

void VoiceBank::FreeStorage::operator()(std::uint8_t* storage) const noexcept {
  platform::FreeZeroedPages(storage, kStorageSize);
}

VoiceBank::VoiceBank()
    : storage_(ZeroedStorage()),
      BankImage(storage_.get(), kBankImageSize),
      SampleStaging(storage_.get() + kBankImageSize, kSampleStagingSize),
      RecordingFileBuffer(storage_.get() + kBankImageSize + kSampleStagingSize, kRecordingFileBufferSize) {}

void VoiceBank::FillImage() { std::fill(BankImage.begin(), BankImage.end(), std::uint8_t{0xFF}); }

void VoiceBank::StartNewBank(std::uint8_t languageCode, float gain) {
  // Comes first because it overwrites the whole image, including anything the later steps may set
  // there.
  FillImage();
  SetLanguage(languageCode);
  Gain = gain;
  EmptyDataArea();
}

// Returns the file's size in bytes. Bytes of the buffer beyond that size keep their old content,
// so callers must limit themselves to the returned size.
std::int32_t LoadWholeFile(const std::filesystem::path& path, std::span<std::uint8_t> buffer) {
  std::uint64_t size = 0;
  platform::File file = OpenForReading(path, size);
  if (size > buffer.size()) throw ELimitError(TooLongMessage(EscapedAbsolutePath(path), size, buffer.size()));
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
  // Passed as a function so that the path is made absolute and escaped only when an error message
  // needs it.
  const auto label = [&] { return EscapedAbsolutePath(path); };
  // The gain is applied inside RecordingFileBuffer before the copy to dest, so afterwards the
  // buffer holds scaled samples behind an unchanged header.
  return ScaleInto(LoadedSamples(static_cast<std::size_t>(size), label), dest, label, clippedSamples);
}

std::int32_t VoiceBank::LoadRecordingSamplesFromBytes(std::span<const std::uint8_t> file, const std::string& label,
                                                      std::span<std::uint8_t> dest, std::uint32_t* clippedSamples) {
  if (file.size() > RecordingFileBuffer.size()) {
    throw ELimitError(TooLongMessage(label, file.size(), RecordingFileBuffer.size()));
  }
  std::copy(file.begin(), file.end(), RecordingFileBuffer.begin());
  const auto labelText = [&] { return label; };
  return ScaleInto(LoadedSamples(file.size(), labelText), dest, labelText, clippedSamples);
}

namespace {

// How many of a recording file's bytes the pack takes as samples, after the
// 44-byte header: what its data size field says, which must be there.
// header holds the file's first bytes, at least the header when fileSize
// allows.
std::uint32_t PackedSampleCount(std::span<const std::uint8_t> header, std::uint64_t fileSize,
                                const std::function<std::string()>& label) {
  if (fileSize < kWavHeaderSize) {
    throw ELimitError("Recording " + Quoted(label()) + " is " + std::to_string(fileSize) +
                      " bytes long, shorter than the 44-byte WAV header");
  }
  const std::uint32_t dataSize = WavDataSize(header);
  // Cannot wrap below zero, as shorter files were refused above. In a file of 1044 bytes, 1000
  // follow the header: a size field of 900 packs 900 and ignores the last 100, while 1001 is
  // refused.
  const std::uint64_t available = fileSize - kWavHeaderSize;
  if (dataSize > available) {
    throw ELimitError("Recording " + Quoted(label()) +
                      " does not have the plain 44-byte WAV header this tool reads: its data size field says " +
                      GroupedNumber(dataSize) + " bytes, but " + GroupedNumber(available) + " bytes follow the header");
  }
  return dataSize;
}

}  // namespace

std::span<std::uint8_t> VoiceBank::LoadedSamples(std::size_t fileSize, const std::function<std::string()>& label) {
  // Throws before the two members below are set, so they change only for a recording that passed.
  // LastRecordingHeaderProblems relies on recordingFileSize_.
  const std::uint32_t dataSize = PackedSampleCount(RecordingFileBuffer.first(fileSize), fileSize, label);
  recordingFileSize_ = fileSize;
  RecordingSampleCount = static_cast<std::int32_t>(dataSize);
  // A view into RecordingFileBuffer, not a copy: the next load overwrites it.
  return RecordingFileBuffer.subspan(kWavHeaderSize, dataSize);
}

// Gives the samples as packing would store them, but needs no bank: the size limit, header check
// and gain are the same, while the recording number and the room in the archive are not looked at.
PlayedRecording RecordingAsPacked(const std::filesystem::path& path, float gain) {
  const std::vector<std::uint8_t> file = ReadWholeFileWithin(path, kRecordingFileBufferSize, [&](std::uint64_t size) {
    throw ELimitError(TooLongMessage(EscapedAbsolutePath(path), size, kRecordingFileBufferSize));
  });
  const std::uint32_t count = PackedSampleCount(file, file.size(), [&] { return EscapedAbsolutePath(path); });
  PlayedRecording played;
  played.samples.assign(file.begin() + kWavHeaderSize, file.begin() + kWavHeaderSize + count);
  ApplyGain(played.samples.data(), count, gain);
  // The gain was applied to the copy in played.samples, so file still holds the header as read.
  played.rate = PlaybackRate(std::span(file).first(kWavHeaderSize), file.size());
  return played;
}

// Turns the pack's own exceptions into text, so the answer matches what packing would report;
// empty means that neither the size nor the header is a reason to refuse. header must hold the
// first 44 bytes whenever the file is that long.
std::string PackRefusal(std::span<const std::uint8_t> header, std::uint64_t fileSize, const std::string& label) {
  try {
    if (fileSize > kRecordingFileBufferSize)
      throw ELimitError(TooLongMessage(label, fileSize, kRecordingFileBufferSize));
    PackedSampleCount(header, fileSize, [&] { return label; });
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}

std::int32_t VoiceBank::ScaleInto(std::span<std::uint8_t> samples, std::span<std::uint8_t> dest,
                                  const std::function<std::string()>& label, std::uint32_t* clippedSamples) {
  if (samples.size() > dest.size()) {
    throw ELimitError("Recording " + Quoted(label()) + " has " + GroupedNumber(samples.size()) +
                      " sample bytes; at most " + GroupedNumber(dest.size()) + " fit");
  }
  const auto count = static_cast<std::uint32_t>(samples.size());
  // Must come before ApplyGain, which changes the samples in place; counting afterwards would
  // judge values already scaled.
  if (clippedSamples != nullptr) *clippedSamples = CountClippedSamples(samples, Gain);
  ApplyGain(samples.data(), count, Gain);
  std::memcpy(dest.data(), samples.data(), count);
  return static_cast<std::int32_t>(count);
}

std::vector<std::string> VoiceBank::LastRecordingHeaderProblems() const {
  const std::span<const std::uint8_t> file(RecordingFileBuffer);
  // The view ends at the loaded file's size if that is less than a header, so bytes left by an
  // earlier recording are not taken for part of it.
  return PlainWavProblems(file.first(std::min(kWavHeaderSize, recordingFileSize_)), recordingFileSize_);
}

void CheckIndexNumber(std::int32_t number, const std::string& label) {
  if (number < 0 || number > kMaxRecordingNumber) {
    throw ELimitError("Recording " + Quoted(label) + " has recording number " + std::to_string(number) +
                      "; the archive's index holds numbers 0 to " + std::to_string(kMaxRecordingNumber));
  }
}

void CheckDataAreaRoom(const std::string& label, std::size_t packedSoFar, std::size_t sampleBytes) {
  // The limit for a single recording is tested first, so an oversized one gets that message rather
  // than one about the room left.
  if (sampleBytes > kMaxRecordingData) {
    throw ELimitError("Recording " + Quoted(label) + " has " + GroupedNumber(sampleBytes) + " sample bytes; at most " +
                      GroupedNumber(kMaxRecordingData) + " fit");
  }
  const std::size_t total = packedSoFar + sampleBytes;
  if (total > kMaxSampleData) {
    throw ELimitError("Recording " + Quoted(label) + " does not fit the archive: its " + GroupedNumber(sampleBytes) +
                      " sample bytes bring the sample data to " + GroupedNumber(total) + " bytes, more than the " +
                      GroupedNumber(kMaxSampleData) + " bytes the archive holds");
  }
}

std::uint32_t VoiceBank::AddRecording(std::int32_t number, std::span<const std::uint8_t> samples,
                                      const std::string& label) {
  // Both checks come before the first write, so a refused recording leaves the image and
  // BankDataSize as they were.
  CheckIndexNumber(number, label);
  CheckDataAreaRoom(label, static_cast<std::size_t>(BankDataSize), samples.size());
  // Recordings lie end to end: after a first one of 1000 bytes, the second starts at kDataStart +
  // 1000.
  const std::size_t offset = kDataStart + static_cast<std::size_t>(BankDataSize);
  const auto count = static_cast<std::uint32_t>(samples.size());
  std::uint8_t* placed = BankImage.data() + offset;
  // memmove allows samples to overlap their destination. The test avoids passing the null pointer
  // that an empty span may have.
  if (count > 0) std::memmove(placed, samples.data(), count);
  // Counted on the placed copy while it is still unscaled. The gain then changes only that copy,
  // so the caller's samples stay as they were unless they overlap it.
  const std::uint32_t clipped = CountClippedSamples({placed, count}, Gain);
  ApplyGain(placed, count, Gain);
  // A number used twice overwrites its earlier entry: both recordings' samples stay in the data
  // area, but the index leads only to the later one.
  EncodeIndexEntry(BankImage.subspan(IndexEntryOffset(static_cast<std::size_t>(number))).first<kIndexEntrySize>(),
                   {static_cast<std::uint32_t>(offset), count});
  BankDataSize += static_cast<std::int32_t>(count);
  return clipped;
}

void VoiceBank::PackRecordings(const std::filesystem::path& folder, std::span<const std::filesystem::path> names,
                               std::int32_t count, const PackObserver& observer) {
  EmptyDataArea();
  // The folder's full path once, not the current folder asked again for
  // every recording's label.
  std::error_code ec;
  const std::filesystem::path fullFolder = std::filesystem::absolute(folder.empty() ? "." : folder, ec);
  for (std::int32_t i = 0; i < count; ++i) {
    // count, not the length of names, sets how many are packed. If the list is too short this
    // throws at the first missing position, after the earlier recordings have been added and
    // reported.
    if (static_cast<std::size_t>(i) >= names.size()) throw EListError(i);
    const std::filesystem::path& name = names[static_cast<std::size_t>(i)];
    const std::filesystem::path path = folder / name;
    // If the absolute path could not be found, the label falls back to the path as given.
    const std::string label = EscapedAbsolutePath(ec ? path : fullFolder / name);
    // The number comes from the name: checked before the file is read.
    const std::int32_t number = RecordingNumber(name);
    CheckIndexNumber(number, label);
    const std::int32_t size = LoadWholeFile(path, RecordingFileBuffer);
    const std::span<const std::uint8_t> samples = LoadedSamples(static_cast<std::size_t>(size), [&] { return label; });
    const std::uint32_t clipped = AddRecording(number, samples, label);
    // Without an observer nobody would receive the header warnings, so they are not worked out.
    if (!observer) continue;
    PackedRecording packed{i, name, number, static_cast<std::int32_t>(samples.size()), clipped, {}, false};
    // Packed byte for byte all the same, as the window packs it.
    for (const std::string& problem : LastRecordingHeaderProblems()) {
      packed.warnings.push_back(EscapedName(name) + ": " + problem);
      packed.notPlain = true;
    }
    // Called once the recording is in the image; an exception from the observer ends the packing
    // there.
    observer(packed);
  }
}

std::span<const std::uint8_t> VoiceBank::ArchiveBytes() const {
  // Leaves out the unused rest of the image. The view points into the bank's own storage and its
  // length is fixed here, so ask again after adding a recording.
  return std::span<const std::uint8_t>(BankImage).first(kDataStart + static_cast<std::size_t>(BankDataSize));
}

std::string GainClipsWarning(const std::string& name, std::uint32_t clipped) {
  return name + ": the gain clips " + std::to_string(clipped) + (clipped == 1 ? " sample" : " samples");
}

}  // namespace tamberlo
