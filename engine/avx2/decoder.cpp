// The decoder's hot loop with AVX2: sixty-four bytes at a time in two halves,
// every position decoded as if a group started there, then the values at the
// real group starts packed together eight bytes at a time.
#include <array>
#include <bit>
#include <cstdint>

#include "accelerators.h"
#include "table.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace pomfi::detail {
namespace {

struct alignas(32) Avx2Tables {
    // Special characters that decode to themselves (CR and LF are handled
    // apart), by nibble: bit h of byLow[l] is set when byte 0xhl is one, and
    // byHigh[h] is bit h for h < 8.
    std::uint8_t byLow[32], byHigh[32];
    // Letter-code characters by nibble: codeLow[l] & codeHigh[h] is 1, 2 or 4
    // for byte 0xhl when it is m, p or f in either case, else 0; and that class
    // to the digit times 9, 3 and 1 (255 for no digit, so that sums saturate).
    std::uint8_t codeLow[32], codeHigh[32];
    std::uint8_t times9[32], times3[32], times1[32];
    // Letters by digit sum, split in two: sums 0-15 and 16-31 (no letter: 0,
    // and 0 for 'x', which may start a fold).
    std::uint8_t letterLo[32], letterHi[32];
    // For packing: the positions of the set bits of each 8-bit mask, first to last.
    std::uint8_t pack[256][8];
    bool usable = true;
};

Avx2Tables MakeAvx2Tables() {
    Avx2Tables t{};
    for (int b = 0; b < 128; ++b) {
        const std::uint8_t tok = kTokenOfByte[b];
        if (tok != kNone && tok >= kFirstSpecial && tok < kCR) t.byLow[b & 15] |= static_cast<std::uint8_t>(1u << (b >> 4));
    }
    for (int h = 0; h < 8; ++h) t.byHigh[h] = static_cast<std::uint8_t>(1u << h);
    for (int d = 0; d < 3; ++d) {
        const int digit = kCodeDigits[static_cast<std::size_t>(d)];
        for (const int b : {digit - 32, digit}) {
            t.codeLow[b & 15] |= static_cast<std::uint8_t>(1u << d);
            t.codeHigh[b >> 4] |= static_cast<std::uint8_t>(1u << d);
        }
    }
    for (int c = 0; c < 16; ++c) t.times9[c] = t.times3[c] = t.times1[c] = 255;
    for (int d = 0; d < 3; ++d) {
        t.times9[1 << d] = static_cast<std::uint8_t>(9 * d);
        t.times3[1 << d] = static_cast<std::uint8_t>(3 * d);
        t.times1[1 << d] = static_cast<std::uint8_t>(d);
    }
    // The nibble tables must tell every byte apart exactly.
    for (int b = 0; b < 128; ++b) {
        const int c = t.codeLow[b & 15] & t.codeHigh[b >> 4];
        const int lower = b | 0x20;
        const int d = CodeDigit(static_cast<unsigned char>(lower));
        const int want = d < 0 ? 0 : 1 << d;
        if (c != want) t.usable = false;
    }
    for (int k = 0; k < 26; ++k) {
        const std::uint8_t c = k == 'x' - 'a' ? 0 : static_cast<std::uint8_t>('a' + k);
        (k < 16 ? t.letterLo[k] : t.letterHi[k - 16]) = c;
    }
    for (int half = 16; half < 32; ++half) {  // both 128-bit lanes hold the same table
        t.byLow[half] = t.byLow[half - 16];
        t.byHigh[half] = t.byHigh[half - 16];
        t.letterLo[half] = t.letterLo[half - 16];
        t.letterHi[half] = t.letterHi[half - 16];
        t.codeLow[half] = t.codeLow[half - 16];
        t.codeHigh[half] = t.codeHigh[half - 16];
        t.times9[half] = t.times9[half - 16];
        t.times3[half] = t.times3[half - 16];
        t.times1[half] = t.times1[half - 16];
    }
    for (int m = 0; m < 256; ++m) {
        int k = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (m >> bit & 1) t.pack[m][k++] = static_cast<std::uint8_t>(bit);
    }
    return t;
}

const Avx2Tables kAvx2 = MakeAvx2Tables();

#define POMFI_AVX2 __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt")))

POMFI_AVX2 inline __m256i Splat(char c) { return _mm256_set1_epi8(c); }

POMFI_AVX2 inline __m256i Table(const std::uint8_t* t) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(t)); }

// A letter-code character's digit times 9, 3 or 1 (by `times`), 255 for any other byte.
POMFI_AVX2 inline __m256i Digit(__m256i v, const std::uint8_t* times) {
    const __m256i low = _mm256_and_si256(v, Splat(0x0F));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), Splat(0x0F));
    const __m256i code = _mm256_and_si256(_mm256_shuffle_epi8(Table(kAvx2.codeLow), low),
                                          _mm256_shuffle_epi8(Table(kAvx2.codeHigh), high));
    return _mm256_shuffle_epi8(Table(times), code);
}

inline std::uint64_t Bits(int lo, int hi) {
    return static_cast<std::uint32_t>(lo) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(hi)) << 32;
}

// What 32 bytes at p decode to where a group starts, and masks of them.
struct Half {
    __m256i values;
    int letters, noLetter, ownText, cr, lf;
};

POMFI_AVX2 inline Half Decode32(const unsigned char* p) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
    const __m256i alpha = _mm256_sub_epi8(_mm256_or_si256(v0, Splat(0x20)), Splat('a'));
    const __m256i letters = _mm256_cmpeq_epi8(_mm256_min_epu8(alpha, Splat(25)), alpha);
    const __m256i sum =
        _mm256_adds_epu8(_mm256_adds_epu8(Digit(v0, kAvx2.times9), Digit(v1, kAvx2.times3)), Digit(v2, kAvx2.times1));
    // pshufb gives zero where the index has its high bit set.
    const __m256i lower = _mm256_or_si256(_mm256_shuffle_epi8(Table(kAvx2.letterLo), _mm256_adds_epu8(sum, Splat(0x70))),
                                          _mm256_shuffle_epi8(Table(kAvx2.letterHi), _mm256_sub_epi8(sum, Splat(16))));
    const __m256i upper = _mm256_andnot_si256(v0, Splat(0x20));  // 0x20 where upper case
    const __m256i letter = _mm256_sub_epi8(lower, upper);
    const __m256i noLetter = _mm256_and_si256(_mm256_cmpeq_epi8(lower, _mm256_setzero_si256()), letters);
    const __m256i low = _mm256_and_si256(v0, Splat(0x0F));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v0, 4), Splat(0x0F));
    const __m256i special = _mm256_and_si256(_mm256_shuffle_epi8(Table(kAvx2.byLow), low),
                                             _mm256_shuffle_epi8(Table(kAvx2.byHigh), high));
    Half h;
    h.values = _mm256_blendv_epi8(v0, letter, letters);
    h.letters = _mm256_movemask_epi8(letters);
    h.noLetter = _mm256_movemask_epi8(noLetter);
    h.ownText = ~_mm256_movemask_epi8(_mm256_cmpeq_epi8(special, _mm256_setzero_si256()));
    h.cr = _mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, Splat('\r')));
    h.lf = _mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, Splat('\n')));
    return h;
}

// Writes the bytes of a 16-byte lane that `keep` (16 bits) selects, in order.
POMFI_AVX2 inline char* Pack16(__m128i lane, unsigned keep, char* o) {
    const unsigned lo = keep & 0xFF, hi = keep >> 8;
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kAvx2.pack[lo]));
    const __m128i second = _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kAvx2.pack[hi])), _mm_set1_epi8(8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(lane, first));
    o += std::popcount(lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(lane, second));
    return o + std::popcount(hi);
}

POMFI_AVX2 inline char* Pack32(__m256i v, std::uint32_t keep, char* o) {
    o = Pack16(_mm256_castsi256_si128(v), keep & 0xFFFF, o);
    return Pack16(_mm256_extracti128_si256(v, 1), keep >> 16, o);
}

template <bool LfBreaks>
POMFI_AVX2 std::size_t Decode(const unsigned char* p, std::size_t n, char*& out) {
    std::size_t i = 0;
    char* o = out;
    unsigned skip = 0;
    while (i + 66 <= n) {
        // The hardware's own prefetching falls behind this loop.
        _mm_prefetch(reinterpret_cast<const char*>(p + i) + 1024, _MM_HINT_T0);
        const Half a = Decode32(p + i), b = Decode32(p + i + 32);
        const std::uint64_t letters = Bits(a.letters, b.letters);
        const std::uint64_t cr = Bits(a.cr, b.cr), lf = Bits(a.lf, b.lf);
        const std::uint64_t ownText =
            Bits(a.ownText, b.ownText) | LineBreakBytes(cr, lf, LfBreaks);
        const DecodeStep step = PlanDecodeStep<LfBreaks>(letters, Bits(a.noLetter, b.noLetter), ownText, cr, skip);
        o = Pack32(a.values, static_cast<std::uint32_t>(step.written), o);
        o = Pack32(b.values, static_cast<std::uint32_t>(step.written >> 32), o);
        if (step.stopped) {
            out = o;
            return i + step.stop;
        }
        i += 64;
        skip = step.skip;
    }
    out = o;
    return i + skip;
}

}  // namespace

POMFI_AVX2 std::size_t DecodeAvx2(const unsigned char* p, std::size_t n, char*& out, DecodeCarry& carry) {
    if (!kAvx2.usable || carry.prevCR) return 0;
    const std::size_t used = carry.lfBreaks ? Decode<true>(p, n, out) : Decode<false>(p, n, out);
    if (used > 0) carry.slot = LastGroupToken(p, used);
    return used;
}

}  // namespace pomfi::detail

#else

namespace pomfi::detail {
std::size_t DecodeAvx2(const unsigned char*, std::size_t, char*&, DecodeCarry&) { return 0; }
}  // namespace pomfi::detail

#endif
