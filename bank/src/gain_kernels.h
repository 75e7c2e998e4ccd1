#pragma once

// Byte-to-byte table lookups over a run of samples, one per instruction set
// the processor may have. Each gives exactly the scalar result.

#include <cstddef>
#include <cstdint>

namespace tamberlo::kernels {

using TableKernel = void (*)(std::uint8_t* samples, std::size_t count, const std::uint8_t* table);

void LookupScalar(std::uint8_t* samples, std::size_t count, const std::uint8_t* table);
// Null where the processor (or the build target) lacks the instructions.
// (An AVX2 version, sixteen 16-entry shuffles per vector, measured no
// faster than the plain loop.)
TableKernel LookupAvx512Vbmi();
// The fastest of the above this processor runs.
TableKernel BestLookup();

}  // namespace tamberlo::kernels
