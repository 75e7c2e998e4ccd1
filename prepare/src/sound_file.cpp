#include "sound_file.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <vector>

#include "messages.h"
#include "tamberlo/errors.h"
#include "tamberlo/files.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prepare.h"

namespace tamberlo::prepare {

// The bytes of a recording for the library to read through virtual I/O.
struct OpenedSound::Source {
  ReadAt readAt;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  std::optional<std::uint64_t> dataSizeAt;  // where the data size reads as kReadToEndDataSize
};

namespace {

// Data sizes streaming writers put in a WAV before they know its length,
// and leave there when they are stopped before closing the file.
constexpr std::uint32_t kPlaceholderDataSizes[] = {0x7FFFF000, 0xFFFFFFFF};
// Read in place of a size that gives no length: the sound file library
// takes this placeholder as "the samples run to the end of the file".
constexpr std::uint32_t kReadToEndDataSize = 0xFFFFFFFF;
constexpr std::uint64_t kDataSizeFieldBytes = 4;  // just before the samples
constexpr std::size_t kChunkHeaderBytes = 8;      // a RIFF chunk's name and size

constexpr std::size_t kReadAheadBytes = 64 * 1024;  // read from the file at a time

// A file read through a window: the sound file library asks for a few
// bytes (a chunk's header) or a few KiB at a time, and each read of the
// file is a system call.
class ReadAhead {
 public:
  explicit ReadAhead(std::unique_ptr<FileForReading> file) : file_(std::move(file)) {}
  std::uint64_t Size() const { return file_->Size(); }

  std::size_t Read(std::uint64_t offset, std::span<std::uint8_t> into) {
    if (into.size() >= kReadAheadBytes) return file_->ReadAt(offset, into);
    if (offset < windowAt_ || offset + into.size() > windowAt_ + window_.size()) {
      window_.resize(kReadAheadBytes);
      windowAt_ = offset;
      window_.resize(file_->ReadAt(offset, window_));
    }
    const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(offset - windowAt_, window_.size()));
    const std::size_t n = std::min(into.size(), window_.size() - from);
    std::memcpy(into.data(), window_.data() + from, n);
    return n;
  }

 private:
  std::unique_ptr<FileForReading> file_;
  std::vector<std::uint8_t> window_;
  std::uint64_t windowAt_ = 0;
};

// sf_open's error for a null handle is process-wide: opening is one at a time.
std::mutex g_openMutex;

// Whether another chunk begins at offset: a name of printable characters
// and a size within the file, as no run of samples is likely to look.
bool ChunkBeginsAt(const ReadAt& readAt, std::uint64_t offset, std::uint64_t size) {
  std::array<std::uint8_t, kChunkHeaderBytes> header{};
  if (size - offset < header.size() || readAt(offset, header) != header.size()) return false;
  const bool named =
      std::all_of(header.begin(), header.begin() + 4, [](std::uint8_t c) { return c >= 0x20 && c < 0x7F; });
  std::uint64_t chunkSize = 0;
  for (int i = 7; i >= 4; --i) chunkSize = chunkSize << 8 | header[static_cast<std::size_t>(i)];
  return named && chunkSize <= size - offset - header.size();
}

bool GivesNoLength(const std::optional<WavLayout>& wav, const ReadAt& readAt, std::uint64_t size) {
  if (!wav || wav->dataOffset >= size) return false;
  const std::uint64_t follows = size - wav->dataOffset;
  // An empty data chunk with chunks after it is a recording without samples.
  if (wav->dataSize == 0) return !ChunkBeginsAt(readAt, wav->dataOffset, size);
  return wav->dataSize > follows && std::find(std::begin(kPlaceholderDataSizes), std::end(kPlaceholderDataSizes),
                                              wav->dataSize) != std::end(kPlaceholderDataSizes);
}

using Source = OpenedSound::Source;

sf_count_t SourceLength(void* user) { return static_cast<sf_count_t>(static_cast<Source*>(user)->size); }
sf_count_t SourceSeek(sf_count_t offset, int whence, void* user) {
  auto* source = static_cast<Source*>(user);
  const auto size = static_cast<sf_count_t>(source->size);
  sf_count_t next = offset;
  if (whence == SEEK_CUR) next = static_cast<sf_count_t>(source->position) + offset;
  if (whence == SEEK_END) next = size + offset;
  if (next < 0 || next > size) return -1;
  source->position = static_cast<std::uint64_t>(next);
  return next;
}
sf_count_t SourceRead(void* into, sf_count_t count, void* user) {
  auto* source = static_cast<Source*>(user);
  if (count <= 0 || source->position >= source->size) return 0;
  const std::uint64_t wanted =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(count), source->size - source->position);
  auto* bytes = static_cast<std::uint8_t*>(into);
  const std::size_t got = source->readAt(source->position, {bytes, static_cast<std::size_t>(wanted)});
  if (source->dataSizeAt) {
    for (std::uint64_t i = 0; i < kDataSizeFieldBytes; ++i) {
      const std::uint64_t at = *source->dataSizeAt + i;
      if (at >= source->position && at < source->position + got) {
        bytes[at - source->position] = static_cast<std::uint8_t>(kReadToEndDataSize >> (8 * i));
      }
    }
  }
  source->position += got;
  return static_cast<sf_count_t>(got);
}
sf_count_t SourceWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t SourceTell(void* user) { return static_cast<sf_count_t>(static_cast<Source*>(user)->position); }

// Why the library could not open it, in the user's terms where the WAV
// header says more than the library does.
std::string OpenFailure(const OpenedSound& sound) {
  if (sound.wav && sound.wav->sampleRate && (*sound.wav->sampleRate == 0 || *sound.wav->sampleRate > INT_MAX)) {
    return "Cannot read recording " + Quoted(sound.label) + ": its header names a sample rate of " +
           std::to_string(*sound.wav->sampleRate) + " Hz";
  }
  return "Cannot read recording " + Quoted(sound.label) + ": " + sf_strerror(nullptr);
}

void CheckOpened(const OpenedSound& sound) {
  if (sound.info.channels < 1 || sound.info.samplerate < 1) {
    throw EPrepareError("Cannot read recording " + Quoted(sound.label) + ": it claims " +
                        std::to_string(sound.info.channels) + " channels at " + std::to_string(sound.info.samplerate) +
                        " Hz");
  }
}

// What the WAV chunks say, and whether its samples are read to the end.
void ReadLayout(OpenedSound& sound, const ReadAt& readAt) {
  sound.wav = ReadWavLayout(readAt, sound.size);
  sound.readToEnd = GivesNoLength(sound.wav, readAt, sound.size);
}

// Opens sound through readAt, with a data size that gives no length read
// as one that runs to the end.
void OpenThrough(OpenedSound& sound, ReadAt readAt) {
  sound.source = std::make_shared<Source>();
  sound.source->readAt = std::move(readAt);
  sound.source->size = sound.size;
  if (sound.readToEnd) sound.source->dataSizeAt = sound.wav->dataOffset - kDataSizeFieldBytes;
  static SF_VIRTUAL_IO io{SourceLength, SourceSeek, SourceRead, SourceWrite, SourceTell};
  {
    std::lock_guard lock(g_openMutex);
    sound.file.reset(sf_open_virtual(&io, SFM_READ, &sound.info, sound.source.get()));
    if (!sound.file) throw EPrepareError(OpenFailure(sound));
  }
  CheckOpened(sound);
}

}  // namespace

OpenedSound OpenSoundBytes(std::span<const std::uint8_t> bytes, const std::string& label) {
  OpenedSound sound;
  sound.label = label;
  sound.size = bytes.size();
  const ReadAt readAt = [bytes](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(into.size(), bytes.size() - offset);
    std::memcpy(into.data(), bytes.data() + offset, n);
    return n;
  };
  ReadLayout(sound, readAt);
  OpenThrough(sound, readAt);
  return sound;
}

OpenedSound OpenSoundFile(const std::filesystem::path& file) {
  auto ahead = std::make_shared<ReadAhead>(std::make_unique<FileForReading>(file));
  OpenedSound sound;
  sound.label = EscapedAbsolutePath(file);
  sound.size = ahead->Size();
  const ReadAt readAt = [ahead](std::uint64_t offset, std::span<std::uint8_t> into) {
    return ahead->Read(offset, into);
  };
  ReadLayout(sound, readAt);
  OpenThrough(sound, readAt);
  return sound;
}

OpenedSound Reopen(const OpenedSound& sound) {
  OpenedSound again;
  again.label = sound.label;
  again.size = sound.size;
  again.wav = sound.wav;
  again.readToEnd = sound.readToEnd;
  OpenThrough(again, sound.source->readAt);
  return again;
}

std::optional<std::string> ReadToEndWarning(const OpenedSound& sound) {
  if (!sound.readToEnd) return std::nullopt;
  const std::string header = sound.wav->dataSize == 0 ? "says its data chunk holds 0 bytes (as a recorder that "
                                                        "stopped before closing the file leaves it)"
                                                      : "gives its data chunk a placeholder size (as a streaming "
                                                        "writer leaves it) instead of its length";
  return RecordingName(sound.label) + " " + header + ": its samples are read to the end of the file";
}

}  // namespace tamberlo::prepare
