#pragma once

// Reading whole files with the builder's messages.

#include <cstdint>
#include <filesystem>

#include "platform.h"

namespace tamberlo {

// Opens an existing regular file for reading; throws EFOpenError.
platform::File OpenForReading(const std::filesystem::path& path, std::uint64_t& size);

// Reads exactly size bytes; throws EReadError naming the file.
void ReadExactly(platform::File& file, const std::filesystem::path& path, std::uint8_t* into, std::uint64_t size);

}  // namespace tamberlo
