#pragma once

// Little-endian fields of the archive, of WAV headers and of the speech
// engine's hand-over.

#include <cstddef>
#include <cstdint>

namespace tamberlo::le {

inline std::uint32_t Read(const std::uint8_t* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

inline void Write(std::uint8_t* p, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace tamberlo::le
