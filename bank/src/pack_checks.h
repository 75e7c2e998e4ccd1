#pragma once

// The limits the pack enforces, shared with the folder check so that the
// two cannot disagree.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace tamberlo {

// The index entry of a recording: its recording number, refused when the
// index has no entry for it. path names the recording in the message.
std::int32_t IndexEntryNumber(const std::filesystem::path& name, const std::filesystem::path& path);

// Refuses a recording whose samples would carry the data area past its end.
void CheckDataAreaRoom(const std::filesystem::path& path, std::size_t packedSoFar, std::size_t sampleBytes);

}  // namespace tamberlo
