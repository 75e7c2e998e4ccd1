#pragma once

// Reading whole files with the builder's messages.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform.h"

namespace tamberlo {

// Opens an existing regular file for reading; throws EFOpenError.
platform::File OpenForReading(const std::filesystem::path& path, std::uint64_t& size);

// Reads exactly size bytes; throws EReadError naming the file.
void ReadExactly(platform::File& file, const std::filesystem::path& path, std::uint8_t* into, std::uint64_t size);

// Reads a whole file of at most limit bytes. A longer one is refused before
// it is read: refuseTooLong is called with its size and throws.
std::vector<std::uint8_t> ReadWholeFileWithin(const std::filesystem::path& path, std::size_t limit,
                                              const std::function<void(std::uint64_t size)>& refuseTooLong);

}  // namespace tamberlo
