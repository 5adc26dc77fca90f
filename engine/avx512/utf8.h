// UTF-8 checking with AVX-512, after Lemire and Keiser ("Validating UTF-8
// in less than one instruction per byte"): three nibble look-ups (kUtf8)
// give the error classes of each byte against the byte before it, and the
// third and fourth bytes of a sequence must be continuation bytes.
#pragma once

#include <cstdint>

#include "accelerators.h"
#include "avx512/common.h"

#if defined(__x86_64__)

namespace pomfi::detail::avx512 {

// Lanes where a UTF-8 error shows, for bytes `cur` whose one, two and three
// bytes before are `prev1` to `prev3`. An error in a sequence shows at one of
// its second to fourth bytes, or at a continuation byte that no lead claims;
// so with no error in positions 3 to 66 of a window (and none in 0 to 2,
// checked before), every character that starts in its first 64 bytes is
// well-formed and complete.
POMFI_AVX512 inline __mmask64 Utf8Errors(__m512i cur, __m512i prev1, __m512i prev2, __m512i prev3) {
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    const __m512i high1 = _mm512_shuffle_epi8(Nibbles(kUtf8.byte1High), _mm512_and_si512(_mm512_srli_epi16(prev1, 4), nibble));
    const __m512i low1 = _mm512_shuffle_epi8(Nibbles(kUtf8.byte1Low), _mm512_and_si512(prev1, nibble));
    const __m512i high2 = _mm512_shuffle_epi8(Nibbles(kUtf8.byte2High), _mm512_and_si512(_mm512_srli_epi16(cur, 4), nibble));
    const __m512i special = _mm512_and_si512(_mm512_and_si512(high1, low1), high2);
    // Where a third or fourth byte must be a continuation byte, the
    // two-continuations class is expected there, not an error.
    const __mmask64 must = _mm512_cmpge_epu8_mask(prev2, _mm512_set1_epi8(static_cast<char>(0xE0))) |
                           _mm512_cmpge_epu8_mask(prev3, _mm512_set1_epi8(static_cast<char>(0xF0)));
    return _mm512_cmpneq_epi8_mask(special, _mm512_maskz_mov_epi8(must, _mm512_set1_epi8(static_cast<char>(0x80))));
}

// Errors in positions 0 to 2 of `v`, where v[0] starts a character.
POMFI_AVX512 inline __mmask64 Utf8ErrorsAtStart(__m512i v) {
    const __m512i zero = _mm512_setzero_si512();
    return Utf8Errors(v, After(zero, v, 1), After(zero, v, 2), After(zero, v, 3)) & 7;
}

}  // namespace pomfi::detail::avx512

#endif
