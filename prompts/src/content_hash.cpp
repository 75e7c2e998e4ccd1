/*
 * Computes 128-bit XXH3 hashes of bytes in memory and of whole files. A file is fed through a
 * hashing state block by block, so memory use does not grow with its size. What cannot be hashed
 * or read to its end throws EReadError instead of giving a partial digest.
 */
#include "content_hash.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "tamberlo/errors.h"
#include "tamberlo/files.h"
#include "tamberlo/message_text.h"

// The whole of xxHash is in its header, made static here: nothing to link,
// on any system.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tamberlo::prompts {
namespace {

constexpr std::size_t kDigestBlockBytes = 1 << 20;  // read at a time: a few recordings' worth

Hash128 FromXxh(XXH128_hash_t hash) { return {hash.high64, hash.low64}; }

struct StateDeleter {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

}  // namespace

std::string Hash128::Hex() const {
  // Two halves of 16 digits, zero-padded so that the length is fixed, and the terminating zero.
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(high),
                static_cast<unsigned long long>(low));
  return text;
}

Hash128 HashOf(std::span<const std::uint8_t> bytes) { return FromXxh(XXH3_128bits(bytes.data(), bytes.size())); }

Hash128 HashOf(std::string_view text) { return FromXxh(XXH3_128bits(text.data(), text.size())); }

FileDigest DigestOf(const std::filesystem::path& file) {
  FileForReading reading(file);
  const std::unique_ptr<XXH3_state_t, StateDeleter> state(XXH3_createState());
  if (!state || XXH3_128bits_reset(state.get()) != XXH_OK) throw EReadError("Cannot hash " + EscapedAbsolutePath(file));
  std::vector<std::uint8_t> block(kDigestBlockBytes);
  std::uint64_t at = 0;
  while (at < reading.Size()) {
    // A read may fill only part of the block, so just the got bytes are hashed and at moves on by
    // as many.
    const std::size_t got = reading.ReadAt(at, block);
    // Nothing read before the size is reached would otherwise repeat this loop forever.
    if (got == 0) throw EReadError("Cannot read " + Quoted(EscapedAbsolutePath(file)));
    XXH3_128bits_update(state.get(), block.data(), got);
    at += got;
  }
  return {FromXxh(XXH3_128bits_digest(state.get())), reading.Size()};
}

}  // namespace tamberlo::prompts
