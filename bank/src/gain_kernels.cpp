#include "gain_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAMBERLO_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace tamberlo::kernels {

void LookupScalar(std::uint8_t* samples, std::size_t count, const std::uint8_t* table) {
  for (std::size_t i = 0; i < count; ++i) samples[i] = table[samples[i]];
}

#ifdef TAMBERLO_X86_KERNELS
namespace {

// vpshufb looks up 16 entries and gives 0 for an index with bit 7 set. For
// each high nibble k, x - 16k is 0-15 exactly for the bytes of that nibble;
// a saturating add of 0x70 keeps those below 0x80 and pushes every other
// byte to 0x80 or above, so each pass contributes only its own bytes.
__attribute__((target("avx2"))) void LookupAvx2Impl(std::uint8_t* samples, std::size_t count,
                                                    const std::uint8_t* table) {
  __m256i rows[16];
  for (int k = 0; k < 16; ++k) {
    rows[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
  }
  const __m256i sixteen = _mm256_set1_epi8(16);
  const __m256i bias = _mm256_set1_epi8(0x70);
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + i));
    __m256i result = _mm256_shuffle_epi8(rows[0], _mm256_adds_epu8(index, bias));
    for (int k = 1; k < 16; ++k) {
      index = _mm256_sub_epi8(index, sixteen);
      result = _mm256_or_si256(result, _mm256_shuffle_epi8(rows[k], _mm256_adds_epu8(index, bias)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + i), result);
  }
  LookupScalar(samples + i, count - i, table);
}

// vpermi2b looks up 128 entries from two registers by the low 7 bits; bit 7
// picks between the lower and the upper half of the table.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void LookupAvx512VbmiImpl(std::uint8_t* samples,
                                                                                 std::size_t count,
                                                                                 const std::uint8_t* table) {
  const __m512i t0 = _mm512_loadu_si512(table);
  const __m512i t1 = _mm512_loadu_si512(table + 64);
  const __m512i t2 = _mm512_loadu_si512(table + 128);
  const __m512i t3 = _mm512_loadu_si512(table + 192);
  std::size_t i = 0;
  for (; i + 64 <= count; i += 64) {
    const __m512i x = _mm512_loadu_si512(samples + i);
    const __m512i low = _mm512_permutex2var_epi8(t0, x, t1);
    const __m512i high = _mm512_permutex2var_epi8(t2, x, t3);
    _mm512_storeu_si512(samples + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high));
  }
  LookupScalar(samples + i, count - i, table);
}

}  // namespace

TableKernel LookupAvx2() { return __builtin_cpu_supports("avx2") ? &LookupAvx2Impl : nullptr; }

TableKernel LookupAvx512Vbmi() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")
             ? &LookupAvx512VbmiImpl
             : nullptr;
}
#else
TableKernel LookupAvx2() { return nullptr; }
TableKernel LookupAvx512Vbmi() { return nullptr; }
#endif

TableKernel BestLookup() {
  static const TableKernel best = [] {
    if (TableKernel k = LookupAvx512Vbmi()) return k;
    if (TableKernel k = LookupAvx2()) return k;
    return &LookupScalar;
  }();
  return best;
}

}  // namespace tamberlo::kernels
