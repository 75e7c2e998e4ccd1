/*
 * Rewrites runs of samples in place, either through a 256-entry table or by multiplying their
 * distance from 128. Both ways take whole vectors first where the instructions exist and leave the
 * remainder to a plain loop, so any count works, including zero. BestLookup settles which table
 * kernel is used.
 */
#include "gain_kernels.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAMBERLO_X86_KERNELS 1
#include <immintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tamberlo::kernels {

void LookupScalar(std::uint8_t* samples, std::size_t count, const std::uint8_t* table) {
  for (std::size_t i = 0; i < count; ++i) samples[i] = table[samples[i]];
}

#ifdef TAMBERLO_X86_KERNELS
namespace {

// vpermi2b looks up 128 entries from two registers by the low 7 bits; bit 7
// picks between the lower and the upper half of the table.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void LookupAvx512VbmiImpl(std::uint8_t* samples,
                                                                                 std::size_t count,
                                                                                 const std::uint8_t* table) {
  // The four registers hold the whole table, so 256 bytes must be readable at it; no alignment is
  // needed.
  const __m512i t0 = _mm512_loadu_si512(table);
  const __m512i t1 = _mm512_loadu_si512(table + 64);
  const __m512i t2 = _mm512_loadu_si512(table + 128);
  const __m512i t3 = _mm512_loadu_si512(table + 192);
  std::size_t i = 0;
  for (; i + 64 <= count; i += 64) {
    const __m512i x = _mm512_loadu_si512(samples + i);
    const __m512i low = _mm512_permutex2var_epi8(t0, x, t1);
    const __m512i high = _mm512_permutex2var_epi8(t2, x, t3);
    // The top bit of each sample selects the half. Sample 200 has low bits 72 and its top bit set,
    // so it takes entry 72 of the upper half, which is table[200].
    _mm512_storeu_si512(samples + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high));
  }
  LookupScalar(samples + i, count - i, table);
}

}  // namespace

TableKernel LookupAvx512Vbmi() {
  // The three features are those the kernel is compiled for; running it on a processor without
  // them would be an illegal instruction.
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")
             ? &LookupAvx512VbmiImpl
             : nullptr;
}
#else
TableKernel LookupAvx512Vbmi() { return nullptr; }
#endif

void MultiplySaturating(std::uint8_t* samples, std::size_t count, int multiple) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zeroLevel = _mm_set1_epi8(static_cast<char>(0x80));
  for (; i + 16 <= count; i += 16) {
    auto* at = reinterpret_cast<__m128i*>(samples + i);
    // The distance from 128 as a signed byte: the top bit flipped.
    const __m128i distance = _mm_xor_si128(_mm_loadu_si128(at), zeroLevel);
    __m128i product = distance;
    // Sample 200 is distance 72; doubled, it stops at 127 and becomes 255. Sample 50 is -78, stops
    // at -128 and becomes 0.
    for (int k = 1; k < multiple; ++k) product = _mm_adds_epi8(product, distance);
    _mm_storeu_si128(at, _mm_xor_si128(product, zeroLevel));
  }
#endif
  for (; i < count; ++i) {
    const int product = (static_cast<int>(samples[i]) - 128) * multiple;
    samples[i] = static_cast<std::uint8_t>(std::clamp(product, -128, 127) + 128);
  }
}

TableKernel BestLookup() {
  // The processor is queried once, at the first call; the language makes this initialisation safe
  // between threads.
  static const TableKernel best = [] {
    if (TableKernel k = LookupAvx512Vbmi()) return k;
    return &LookupScalar;
  }();
  return best;
}

}  // namespace tamberlo::kernels
