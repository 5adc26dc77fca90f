// Pieces the AVX2 accelerators share.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

namespace pomfi::detail::avx2 {

// Fills every zero lane of v with the nearest non-zero lane below it; the
// zero lanes below the first non-zero one take `below`. Each lane finds the
// number of that lane (a prefix maximum of lane numbers, doubling within
// each half, then the low half's top into the high half) and reads it with
// one byte shuffle per half. Example, with below = s: [0 a 0 0 b 0] gives
// [s a a a b b].
__attribute__((target("avx2"))) inline __m256i FillUp(__m256i v, __m256i below) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i plusOne = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                             22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32);
    __m256i last = _mm256_andnot_si256(_mm256_cmpeq_epi8(v, zero), plusOne);  // lane + 1 where non-zero
    last = _mm256_max_epu8(last, _mm256_slli_si256(last, 1));
    last = _mm256_max_epu8(last, _mm256_slli_si256(last, 2));
    last = _mm256_max_epu8(last, _mm256_slli_si256(last, 4));
    last = _mm256_max_epu8(last, _mm256_slli_si256(last, 8));
    last = _mm256_max_epu8(last, _mm256_shuffle_epi8(_mm256_permute2x128_si256(last, last, 0x08), _mm256_set1_epi8(15)));
    const __m256i at = _mm256_sub_epi8(last, _mm256_set1_epi8(1));  // the lane to read; -1 for none
    const __m256i fromLow = _mm256_shuffle_epi8(_mm256_permute2x128_si256(v, v, 0x00), at);
    const __m256i fromHigh = _mm256_shuffle_epi8(_mm256_permute2x128_si256(v, v, 0x11), at);
    const __m256i filled = _mm256_blendv_epi8(fromHigh, fromLow, _mm256_cmpgt_epi8(_mm256_set1_epi8(16), at));
    return _mm256_blendv_epi8(filled, below, _mm256_cmpeq_epi8(last, zero));
}

}  // namespace pomfi::detail::avx2

#endif
