#pragma once

// The archive's layout: a 16-byte header (byte 0 the language code), an
// index of 256 8-byte entries addressed by recording number, then the
// sample data of every recording back to back. Index entries are encoded
// and decoded here and nowhere else.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tamberlo {

inline constexpr std::size_t kBankImageSize = 4 * 1024 * 1024;  // the archive is built in place here
inline constexpr std::size_t kMaxArchiveSize = kBankImageSize;  // no archive is larger than its image
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kIndexEntries = 256;  // addressed by recording number 0-255
inline constexpr std::size_t kIndexEntrySize = 8;  // 3-byte offset, 0, 3-byte length, 0xFF
inline constexpr std::size_t kDataStart = kHeaderSize + kIndexEntries * kIndexEntrySize;  // 2064
inline constexpr std::size_t kMaxSampleData = kBankImageSize - kDataStart;                // 4,192,240
inline constexpr std::int32_t kMaxRecordingNumber = kIndexEntries - 1;

// Offsets and lengths are stored in 24 bits.
static_assert(kBankImageSize < (std::size_t{1} << 24));

// An archive's name ends in ".tb": the save dialog offers it, and a file
// of that name is taken for an archive.
inline constexpr const char* kArchiveExtension = "tb";

inline constexpr std::uint8_t kLanguageChinese = 0;
inline constexpr std::uint8_t kLanguageEnglish = 1;

using IndexEntryBytes = std::span<std::uint8_t, kIndexEntrySize>;
using ConstIndexEntryBytes = std::span<const std::uint8_t, kIndexEntrySize>;

struct IndexEntry {
  std::uint32_t offset = 0;  // file offset of the first sample
  std::uint32_t length = 0;  // sample bytes
};

enum class IndexEntryState {
  kUnused,   // all 0xFF (the fill) or all 0 (an image no folder was chosen for)
  kInUse,    // byte 3 is 0 and byte 7 is 0xFF, as the pack leaves it
  kDamaged,  // anything else
};

// The entry of recording number k within an image or archive.
inline std::size_t IndexEntryOffset(std::size_t number) { return kHeaderSize + number * kIndexEntrySize; }

// Writes bytes 0-6 of an entry; byte 7 keeps what the fill left there.
void EncodeIndexEntry(IndexEntryBytes entry, IndexEntry value);
IndexEntryState DecodeIndexEntry(ConstIndexEntryBytes entry, IndexEntry& value);

}  // namespace tamberlo
