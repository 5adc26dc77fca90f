// Pieces the AVX-512 accelerators share: table look-ups, lane shifts, the
// doubling fill and the prefix maximum, and writing zero to three bytes per
// lane in order.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#if defined(__x86_64__)
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's own AVX-512 headers trip this warning (an unset vector that the
// intrinsics fill); it says nothing about the code here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#define POMFI_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,lzcnt,popcnt")))

namespace pomfi::detail::avx512 {

// The byte's entry in a 128-entry table (a byte >= 0x80 reads the entry of
// its low seven bits; callers mask those lanes).
POMFI_AVX512 inline __m512i Look128(const std::uint8_t* table, __m512i v) {
    return _mm512_permutex2var_epi8(_mm512_load_si512(table), v, _mm512_load_si512(table + 64));
}

// A 16-entry table in every 128-bit lane, for pshufb.
POMFI_AVX512 inline __m512i Nibbles(const std::uint8_t* table) {
    return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

// The lanes of `v` moved up by k (1 to 3), the lanes below k taken from the
// top of `before`: lane j holds what came k bytes before it.
POMFI_AVX512 inline __m512i After(__m512i before, __m512i v, int k) {
    alignas(64) static constexpr auto kIdx = [] {
        std::array<std::array<std::uint8_t, 64>, 4> idx{};
        for (int s = 1; s <= 3; ++s)
            for (int j = 0; j < 64; ++j) idx[s][j] = static_cast<std::uint8_t>(j >= s ? j - s : 128 + j - s);
        return idx;
    }();
    return _mm512_permutex2var_epi8(v, _mm512_load_si512(kIdx[k].data()), before);
}

// For every lane, one more than the highest lane of `have` at or below it (0
// for none). Each lane k of `have` holds k + 1 and a prefix maximum spreads
// it up: four doubling steps within each 16-lane block (byte shifts), then
// each block's top value to the blocks above it. No step depends on how far
// apart the lanes of `have` are. Example: have = lanes 1 and 4 gives
// [0 2 2 2 5 5 ...]. (FillUp below is cheaper where the gaps are short
// and alike, as between the characters of text.)
POMFI_AVX512 inline __m512i LastAtOrBelow(__mmask64 have) {
    alignas(64) static constexpr auto kPlusOne = [] {
        std::array<std::uint8_t, 64> t{};
        for (int k = 0; k < 64; ++k) t[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k + 1);
        return t;
    }();
    const __m512i zero = _mm512_setzero_si512();
    __m512i last = _mm512_maskz_mov_epi8(have, _mm512_load_si512(kPlusOne.data()));
    last = _mm512_max_epu8(last, _mm512_bslli_epi128(last, 1));
    last = _mm512_max_epu8(last, _mm512_bslli_epi128(last, 2));
    last = _mm512_max_epu8(last, _mm512_bslli_epi128(last, 4));
    last = _mm512_max_epu8(last, _mm512_bslli_epi128(last, 8));
    // Each block's top value, moved up by whole blocks (the maskz forms of
    // the moves: GCC 12 warns of the plain one's undefined lanes).
    __m512i top = _mm512_shuffle_epi8(last, _mm512_set1_epi8(15));
    top = _mm512_max_epu8(top, _mm512_maskz_alignr_epi64(0xFF, top, zero, 6));  // from the block below
    top = _mm512_max_epu8(top, _mm512_maskz_alignr_epi64(0xFF, top, zero, 4));  // and the two below that
    return _mm512_max_epu8(last, _mm512_maskz_alignr_epi64(0xFF, top, zero, 6));
}

// Fills every lane of `x` outside `have` with the nearest lane of `have`
// below it, in six doubling steps (lanes below the first stay as they are).
// Example, with have = lanes 1 and 4: x = [0 a 0 0 b 0 ...] becomes
// [0 a a a b b ...].
POMFI_AVX512 inline __m512i FillUp(__m512i x, __mmask64 have) {
    alignas(64) static constexpr auto kIdx = [] {
        std::array<std::array<std::uint8_t, 64>, 6> idx{};
        for (int s = 0; s < 6; ++s)
            for (int j = 0; j < 64; ++j) idx[s][j] = static_cast<std::uint8_t>(j >= (1 << s) ? j - (1 << s) : 0);
        return idx;
    }();
    for (int s = 0; s < 6; ++s) {
        // Done when every lane from the first of `have` up is filled: then
        // have | (have - 1) is all ones. Gaps are short in text, so this
        // mostly ends after two or three steps.
        if ((have | (have - 1)) == ~std::uint64_t{0}) break;
        const __mmask64 from = have << (1 << s);
        x = _mm512_mask_permutexvar_epi8(x, ~have & from, _mm512_load_si512(kIdx[s].data()), x);
        have |= from;
    }
    return x;
}

// Writes, for lanes 0 to count - 1 in order, the non-zero bytes among
// b0[lane], b1[lane], b2[lane]: sixteen lanes are spread to 48 slots by two
// permutes and squeezed by one compress. Writes up to 64 bytes past the end.
POMFI_AVX512 inline char* WriteThree(__m512i b0, __m512i b1, __m512i b2, unsigned count, char* o) {
    struct alignas(64) Idx {
        std::uint8_t pair[4][64], third[4][64];
    };
    alignas(64) static constexpr Idx kIdx = [] {
        Idx s{};
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 64; ++k) {
                const int lane = k < 48 ? 16 * c + k / 3 : 0;
                s.pair[c][k] = static_cast<std::uint8_t>(k % 3 == 1 ? 64 + lane : lane);
                s.third[c][k] = static_cast<std::uint8_t>(lane);
            }
        }
        return s;
    }();
    constexpr std::uint64_t kThirdSlots = 0x0000924924924924u;  // slots 2, 5, ..., 47
    for (unsigned c = 0; 16 * c < count; ++c) {
        const unsigned lanes = count - 16 * c < 16 ? count - 16 * c : 16;
        const __m512i pair = _mm512_permutex2var_epi8(b0, _mm512_load_si512(kIdx.pair[c]), b1);
        const __m512i bytes = _mm512_mask_permutexvar_epi8(pair, kThirdSlots, _mm512_load_si512(kIdx.third[c]), b2);
        const __mmask64 keep = _mm512_test_epi8_mask(bytes, bytes) & ((std::uint64_t{1} << (3 * lanes)) - 1);
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, bytes));
        o += std::popcount(keep);
    }
    return o;
}

}  // namespace pomfi::detail::avx512

#endif
