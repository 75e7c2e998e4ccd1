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

// The most a whole-number gain is applied by adding (see
// MultiplySaturating); a larger one takes the table.
inline constexpr int kMostAddedMultiple = 8;

// Each sample's distance from 128 times multiple (1 to
// kMostAddedMultiple), clamped to 0-255: what the table of a whole-number
// gain holds, in SSE2's saturating byte additions (16 samples in one
// instruction on every x86-64) rather than a lookup per sample. Adding a
// distance to a sum of the same sign that saturated leaves it saturated,
// so multiple - 1 saturating additions are the clamped product.
void MultiplySaturating(std::uint8_t* samples, std::size_t count, int multiple);

}  // namespace tamberlo::kernels
