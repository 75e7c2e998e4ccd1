#pragma once

// 128-bit hashes of bytes (XXH3, whose output is the same on every system
// and in every release since 0.8): what names a cache entry, what stands
// for an input's bytes in its key, and what checks an entry is whole.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tamberlo::prompts {

struct Hash128 {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  bool operator==(const Hash128&) const = default;
  std::string Hex() const;  // 32 small hexadecimal digits
};

Hash128 HashOf(std::span<const std::uint8_t> bytes);
Hash128 HashOf(std::string_view text);

// The hash of a file's bytes, read a block at a time, and its size.
struct FileDigest {
  Hash128 hash;
  std::uint64_t size = 0;
};
// Throws the file errors of FileForReading, or EReadError when it cannot
// be read to its end.
FileDigest DigestOf(const std::filesystem::path& file);

}  // namespace tamberlo::prompts
