// The finder of untranslatable text with AVX-512, sixty-four bytes a step:
// one look-up in the 128-entry class table gives every ASCII byte's class,
// and the UTF-8 check of the encoder tells where the other characters start.
#include "accelerators.h"

#if defined(__x86_64__)
#include "avx512/utf8.h"

namespace pomfi::detail {
namespace {

using namespace avx512;

struct Classes {
    __m512i low, high;  // the class table's two halves
};

POMFI_AVX512 inline Classes LoadClasses() {
    return {_mm512_loadu_si512(kFinderClasses.data()), _mm512_loadu_si512(kFinderClasses.data() + 64)};
}

// The class of every byte of v (a byte >= 0x80 reads the class of its low
// seven bits; callers leave those lanes out).
POMFI_AVX512 inline __m512i ClassesOf(const Classes& t, __m512i v) { return _mm512_permutex2var_epi8(t.low, v, t.high); }

POMFI_AVX512 inline __mmask64 Has(__m512i classes, std::uint8_t bit) {
    return _mm512_test_epi8_mask(classes, _mm512_set1_epi8(static_cast<char>(bit)));
}

template <bool ToEnglish>
POMFI_AVX512 std::size_t Skip(const unsigned char* p, std::size_t n, FindCarry& carry) {
    const Classes t = LoadClasses();
    const std::uint8_t bad = ToEnglish ? kNotPomfi : kNoCode;
    FindSteps steps(carry);
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i v = _mm512_loadu_si512(p + i);
        const __m512i classes = ClassesOf(t, v);
        if (!steps.Skip<ToEnglish>(i, _mm512_movepi8_mask(v), Has(classes, bad), Has(classes, kLetter),
                                   Has(classes, kLineFeed)))
            break;
    }
    steps.SkippedInto(carry);
    return i;
}

// The runs of letters that start within each of the first `count` of eight
// steps and whose lengths are not multiples of 3 (InnerUnevenRunEnds on each
// 64-bit lane).
POMFI_AVX512 inline unsigned InnerUnevenRuns(const std::uint64_t (&letters)[8], unsigned count) {
    // (The maskz forms: GCC 12 warns of the plain ones' undefined lanes.)
    constexpr __mmask8 kAll = 0xFF;
    const __m512i l = _mm512_maskz_loadu_epi64(static_cast<__mmask8>((1u << count) - 1), letters);
    const __m512i firsts =
        _mm512_maskz_andnot_epi64(kAll, _mm512_or_si512(_mm512_maskz_slli_epi64(kAll, l, 1), _mm512_set1_epi64(1)), l);
    __m512i ends = _mm512_setzero_si512();
    for (unsigned k = 0; k < 3; ++k) {
        const __m512i phase = _mm512_set1_epi64(static_cast<long long>(kPhase0 << k));
        ends = _mm512_or_si512(
            ends, _mm512_maskz_andnot_epi64(kAll, phase, _mm512_add_epi64(l, _mm512_and_si512(firsts, phase))));
    }
    ends = _mm512_maskz_andnot_epi64(kAll, l, ends);
    // Rare: most runs in Pomfi text are whole groups.
    __mmask8 some = _mm512_test_epi64_mask(ends, ends);
    if (some == 0) [[likely]]
        return 0;
    alignas(64) std::uint64_t e[8];
    _mm512_store_si512(e, ends);
    unsigned uneven = 0;
    for (; some != 0; some &= static_cast<__mmask8>(some - 1))
        uneven += static_cast<unsigned>(std::popcount(e[__builtin_ctz(some)]));
    return uneven;
}

// Counting; `Checked`: the UTF-8 is checked on the way (it is not when the
// text is known to be well-formed).
template <bool ToEnglish, bool Checked>
POMFI_AVX512 std::size_t Count(const unsigned char* p, std::size_t n, FindCarry& carry) {
    const Classes t = LoadClasses();
    const std::uint8_t bad = ToEnglish ? kNotPomfi : kNoCode;
    // Continuation bytes (0x80-0xBF) are the bytes below 0xC0 as signed bytes.
    const __m512i firstLead = _mm512_set1_epi8(static_cast<char>(0xC0));
    FindSteps steps(carry);
    // Decoding: the letters of up to eight steps, whose runs that start
    // within them are counted together.
    [[maybe_unused]] std::uint64_t letters[8];
    [[maybe_unused]] unsigned held = 0;
    std::size_t i = 0;
    [[maybe_unused]] bool first = true;
    // Each checked step reads three bytes past its 64: the UTF-8 check shows
    // an error in a character that starts in the step at one of its later bytes.
    for (; i + (Checked ? 67 : 64) <= n; i += 64) {
        const __m512i v = _mm512_loadu_si512(p + i);
        const __mmask64 high = _mm512_movepi8_mask(v);
        __mmask64 starts = 0;  // characters that are not ASCII
        if constexpr (Checked) {
            const __m512i ahead = _mm512_loadu_si512(p + i + 3);
            if ((high | _mm512_movepi8_mask(ahead)) != 0) {
                if ((first && Utf8ErrorsAtStart(v) != 0) ||
                    Utf8Errors(ahead, _mm512_loadu_si512(p + i + 2), _mm512_loadu_si512(p + i + 1), v) != 0)
                    break;
                starts = high & ~_mm512_cmplt_epi8_mask(v, firstLead);
            }
        } else if (high != 0) {
            starts = high & ~_mm512_cmplt_epi8_mask(v, firstLead);
        }
        first = false;
        const __m512i classes = ClassesOf(t, v);
        const std::uint64_t places = (Has(classes, bad) & ~high) | starts;
        if constexpr (ToEnglish) {
            letters[held] = Has(classes, kLetter) & ~high;
            steps.CountButInnerRuns(places, letters[held]);
            if (++held == 8) {
                steps.AddUnevenRuns(InnerUnevenRuns(letters, 8));
                held = 0;
            }
        } else {
            steps.Count<false>(places, 0);
        }
    }
    if constexpr (ToEnglish) steps.AddUnevenRuns(InnerUnevenRuns(letters, held));
    // A character that started in the last step may end past it (it was
    // checked whole); a non-ASCII character leaves no run open.
    if (i > 0) i = EndOfCharacter(p, i, n);
    steps.CountedInto(carry);
    return i;
}

}  // namespace

std::size_t FindSkipAvx512(const unsigned char* p, std::size_t n, bool toEnglish, FindCarry& carry) {
    return toEnglish ? Skip<true>(p, n, carry) : Skip<false>(p, n, carry);
}

std::size_t FindCountAvx512(const unsigned char* p, std::size_t n, bool toEnglish, FindCarry& carry) {
    if (carry.wellFormed) return toEnglish ? Count<true, false>(p, n, carry) : Count<false, false>(p, n, carry);
    return toEnglish ? Count<true, true>(p, n, carry) : Count<false, true>(p, n, carry);
}

}  // namespace pomfi::detail

#else

namespace pomfi::detail {
std::size_t FindSkipAvx512(const unsigned char*, std::size_t, bool, FindCarry&) { return 0; }
std::size_t FindCountAvx512(const unsigned char*, std::size_t, bool, FindCarry&) { return 0; }
}  // namespace pomfi::detail

#endif
