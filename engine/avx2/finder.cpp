// The finder of untranslatable text with AVX2, sixty-four bytes a step in two
// halves. A class bit of an ASCII byte comes from two nibble look-ups: the
// low nibble gives the high nibbles (0-7) whose bytes have the bit, the high
// nibble its own bit (none from 8 up, so bytes >= 0x80 have no class). Steps
// with other than ASCII are left to the scalar finder.
#include "accelerators.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace pomfi::detail {
namespace {

#define POMFI_AVX2 __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt")))

// Bit h of byLow[c][l] is set when byte 0xhl has class bit kBits[c]; both
// halves of each table are the same (pshufb looks up within 128-bit lanes).
constexpr std::uint8_t kBits[3] = {kNoCode, kNotPomfi, kLetter};

struct alignas(32) Nibbles {
    std::uint8_t byLow[3][32], byHigh[32];
};

// Made on first use: kFinderClasses is made at start-up in another file.
const Nibbles& Tables() {
    static const Nibbles tables = [] {
        Nibbles t{};
        for (int b = 0; b < 128; ++b)
            for (int c = 0; c < 3; ++c)
                if (kFinderClasses[static_cast<std::size_t>(b)] & kBits[c]) {
                    t.byLow[c][b & 15] |= static_cast<std::uint8_t>(1u << (b >> 4));
                    t.byLow[c][16 + (b & 15)] |= static_cast<std::uint8_t>(1u << (b >> 4));
                }
        for (int h = 0; h < 8; ++h) t.byHigh[h] = t.byHigh[16 + h] = static_cast<std::uint8_t>(1u << h);
        return t;
    }();
    return tables;
}

POMFI_AVX2 inline __m256i Load(const std::uint8_t* t) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(t)); }

// The bytes whose class has the bit of `byLow`, from their nibbles.
POMFI_AVX2 inline std::uint64_t Has(const std::uint8_t* byLow, __m256i low, __m256i high) {
    const __m256i hit = _mm256_and_si256(_mm256_shuffle_epi8(Load(byLow), low), high);
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hit, _mm256_setzero_si256())));
}

POMFI_AVX2 inline std::uint64_t Bytes(__m256i is) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(is)); }

struct Masks {
    std::uint64_t high = 0, bad = 0, letters = 0, lineFeeds = 0;
};

// The masks of p[0, 64); `bad` is class 0 (no code) or 1 (not Pomfi).
POMFI_AVX2 inline Masks MasksOf(const Nibbles& t, const unsigned char* p, int bad) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    Masks m;
    for (int half = 0; half < 2; ++half) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half));
        const __m256i high = _mm256_shuffle_epi8(Load(t.byHigh), _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
        const __m256i low = _mm256_and_si256(v, nibble);
        const int shift = 32 * half;
        m.high |= Bytes(v) << shift;
        m.bad |= Has(t.byLow[bad], low, high) << shift;
        m.letters |= Has(t.byLow[2], low, high) << shift;
        m.lineFeeds |= Bytes(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'))) << shift;
    }
    return m;
}

// The bytes of p[0, 64) that start a character that is not ASCII: the high
// bytes that are no continuation bytes (0x80-0xBF, below 0xC0 as signed bytes).
POMFI_AVX2 inline std::uint64_t NonAsciiStarts(const unsigned char* p, std::uint64_t high) {
    std::uint64_t continuations = 0;
    for (int half = 0; half < 2; ++half) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half));
        continuations |= Bytes(_mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0xC0)), v)) << (32 * half);
    }
    return high & ~continuations;
}

// Skipping (`Counting` false) or counting, 64 bytes a step: ASCII bytes
// only, or when counting a text known to be well-formed, any.
template <bool ToEnglish, bool Counting>
POMFI_AVX2 std::size_t Steps(const unsigned char* p, std::size_t n, FindCarry& carry) {
    const Nibbles& t = Tables();
    FindSteps steps(carry);
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const Masks m = MasksOf(t, p + i, ToEnglish ? 1 : 0);
        if constexpr (Counting) {
            if (m.high == 0) {
                steps.Count<ToEnglish>(m.bad, m.letters);
            } else if (carry.wellFormed) {
                steps.Count<ToEnglish>((m.bad & ~m.high) | NonAsciiStarts(p + i, m.high), m.letters & ~m.high);
            } else {
                break;
            }
        } else if (!steps.Skip<ToEnglish>(i, m.high, m.bad, m.letters, m.lineFeeds)) {
            break;
        }
    }
    if constexpr (Counting) {
        // A character that started in the last step may end past it.
        if (i > 0 && carry.wellFormed) i = EndOfCharacter(p, i, n);
        steps.CountedInto(carry);
    } else {
        steps.SkippedInto(carry);
    }
    return i;
}

}  // namespace

std::size_t FindSkipAvx2(const unsigned char* p, std::size_t n, bool toEnglish, FindCarry& carry) {
    return toEnglish ? Steps<true, false>(p, n, carry) : Steps<false, false>(p, n, carry);
}

std::size_t FindCountAvx2(const unsigned char* p, std::size_t n, bool toEnglish, FindCarry& carry) {
    return toEnglish ? Steps<true, true>(p, n, carry) : Steps<false, true>(p, n, carry);
}

}  // namespace pomfi::detail

#else

namespace pomfi::detail {
std::size_t FindSkipAvx2(const unsigned char*, std::size_t, bool, FindCarry&) { return 0; }
std::size_t FindCountAvx2(const unsigned char*, std::size_t, bool, FindCarry&) { return 0; }
}  // namespace pomfi::detail

#endif
