#pragma once

// What a firmware project's build asks for beside the archive: a Make rule
// naming every input that went into it, the archive as a C array, and a
// refusal of an archive too large for the device's partition. Every build
// output is written both-or-all-or-none with the archive, and none may be
// the same file as another output or an input.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tamberlo/files.h"
#include "tamberlo/prepare_batch.h"

namespace tamberlo::prompts {

// The bank's checksum as zlib's crc32() computes it (that of zip and PNG).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

struct FirmwareOutputs {
  std::optional<std::filesystem::path> depfile;  // the archive's rule, as Make and Ninja read a compiler's
  std::optional<std::filesystem::path> cArray;   // the archive as C source
  std::optional<std::uint64_t> maxBytes;         // the largest archive the device takes (its partition)
};

// A file a build reads or writes, and what it is to the user ("the prompt
// list", "the archive").
struct RoleOfFile {
  std::filesystem::path path;
  std::string role;
};

// Refuses (EWouldReplaceError) an output that is the same file as another
// output or as an input (see SameFile), before anything is written.
void RefuseSameFiles(std::span<const RoleOfFile> outputs, std::span<const RoleOfFile> inputs);

// The depfile's text: target (the archive) depends on every input, each
// path as given, escaped as GCC writes a depfile, which Make and Ninja
// both read (a space, '$', '#', ':' but a drive's). Throws ELimitError for
// a path no depfile can hold (a line break in it, a '\' at its end).
std::string DepfileText(const std::filesystem::path& target, std::span<const std::filesystem::path> inputs);

// The C identifier a C array file's name gives its array: the name before
// its extension, each run of characters other than ASCII letters and
// digits one "_", after "bank_" when that would not make a name a firmware
// may use (empty, a digit first, a keyword of C or C++).
std::string CArrayName(const std::filesystem::path& file);

// How the array's file says where it came from.
struct CArrayOrigin {
  std::string archiveName;                   // the archive's file name, or empty when it had none
  std::string madeBy;                        // "tamberlo-cli build prompts.csv (english)"
  std::optional<std::uint32_t> promptsHash;  // the list's, as its firmware header gives it
};

// The archive as C source that every C compiler from C89 and every C++
// compiler from C++98 takes at its strictest: const unsigned char NAME[]
// holding its bytes, aligned to kCArrayAlignment where the language or the
// compiler can say so, NAME_size, NAME_crc32 (see Crc32) and, for a list's
// bank, NAME_prompts_hash, all with C linkage.
inline constexpr int kCArrayAlignment = 8;  // each 8-byte index entry, and the words in it, read in one load
std::string CArraySource(std::span<const std::uint8_t> archive, const std::string& name, const CArrayOrigin& origin);

// Refuses (ELimitError) an archive of archiveBytes that passes maxBytes,
// before anything is written; budget, when the samples were prepared at a
// rate, lets the message name the highest common rate at which it fits.
void RefuseTooLarge(std::uint64_t archiveBytes, std::uint64_t maxBytes, const std::optional<prepare::Budget>& budget);

// Adds the depfile and the C array that outputs asks for to batch, which
// the archive is in (or, written elsewhere, is named by archive).
void StageFirmwareFiles(FileBatch& batch, const FirmwareOutputs& outputs, const std::filesystem::path& archive,
                        std::span<const std::uint8_t> bytes, std::span<const std::filesystem::path> inputs,
                        const CArrayOrigin& origin);

}  // namespace tamberlo::prompts
