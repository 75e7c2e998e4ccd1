#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tamberlo {

// The recording number: the longest run of the digits 0-9 that begins a
// name, as a signed 32-bit decimal. Leading zeros are allowed ("007" is 7).
// An empty run or a value above 2147483647 throws EConvertError naming the
// digit run.
std::int32_t RecordingNumber(std::string_view name);
std::int32_t RecordingNumber(std::wstring_view name);
std::int32_t RecordingNumber(const std::filesystem::path& name);

}  // namespace tamberlo
