// Pieces the AVX2 accelerators share.
#pragma once

#include <bit>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>

namespace pomfi::detail::avx2 {

// Writing 32 characters of one or three bytes each (a letter's code or the
// character itself when encoding; a special character's code or the
// character itself when padding).
//
// The characters go in "run order": lane 0 takes the 4-byte runs 0, 2, 4, 6
// and lane 1 the runs 1, 3, 5, 7, so that after the transposition below the
// two lanes of row k hold characters 8k to 8k + 7, each run of four laid out
// as [c0 x4 | c1 x4 | c2 x4 | character x4]. Per eight characters, by which
// of them take three bytes: the shuffle that packs two such runs, and the
// bytes they write.
struct alignas(32) PackTables {
    std::uint8_t pack[256][32];
    std::uint8_t lowLen[256];  // output bytes of the first run of four
    std::uint8_t len[256];     // output bytes of all eight
};

constexpr PackTables MakePackTables() {
    PackTables t{};
    for (int m = 0; m < 256; ++m) {
        for (int half = 0; half < 2; ++half) {
            std::uint8_t* pattern = t.pack[m] + 16 * half;
            int n = 0;
            for (int j = 0; j < 4; ++j) {
                if (m >> (4 * half + j) & 1) {
                    pattern[n++] = static_cast<std::uint8_t>(j);
                    pattern[n++] = static_cast<std::uint8_t>(4 + j);
                    pattern[n++] = static_cast<std::uint8_t>(8 + j);
                } else {
                    pattern[n++] = static_cast<std::uint8_t>(12 + j);
                }
            }
            if (half == 0) t.lowLen[m] = static_cast<std::uint8_t>(n);
            t.len[m] = static_cast<std::uint8_t>(t.len[m] + n);
            while (n < 16) pattern[n++] = 0x80;
        }
    }
    return t;
}

inline constexpr PackTables kPack = MakePackTables();

__attribute__((target("avx2"))) inline __m256i InRunOrder(__m256i v) {
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}

// The four rows of 32 characters in run order: their bytes c0, c1, c2 (used
// where they take three) and the character x (used where it takes one).
struct Rows {
    __m256i row[4];

    __attribute__((target("avx2"))) Rows(__m256i c0, __m256i c1, __m256i c2, __m256i x) {
        const __m256i t0 = _mm256_unpacklo_epi32(c0, c1), t1 = _mm256_unpackhi_epi32(c0, c1);
        const __m256i t2 = _mm256_unpacklo_epi32(c2, x), t3 = _mm256_unpackhi_epi32(c2, x);
        row[0] = _mm256_unpacklo_epi64(t0, t2);
        row[1] = _mm256_unpackhi_epi64(t0, t2);
        row[2] = _mm256_unpacklo_epi64(t1, t3);
        row[3] = _mm256_unpackhi_epi64(t1, t3);
    }

    // Writes the 32 characters at w, three bytes each where `three` has
    // their bit (in character order); returns the new end. Stores up to 16
    // bytes past it.
    __attribute__((target("avx2"))) char* Write(std::uint32_t three, char* w) const {
        for (int k = 0; k < 4; ++k) {
            const unsigned m = (three >> (8 * k)) & 0xFF;
            const __m256i packed =
                _mm256_shuffle_epi8(row[k], _mm256_load_si256(reinterpret_cast<const __m256i*>(kPack.pack[m])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm256_castsi256_si128(packed));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + kPack.lowLen[m]), _mm256_extracti128_si256(packed, 1));
            w += kPack.len[m];
        }
        return w;
    }
};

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
