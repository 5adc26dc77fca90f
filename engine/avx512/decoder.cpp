// The decoder's hot loop with AVX-512 (VBMI and VBMI2): sixty-four bytes at a
// time, every position decoded as if a group started there, then the values at
// the real group starts packed together.
#include <array>
#include <bit>
#include <cstdint>

#include "accelerators.h"
#include "table.h"

#if defined(__x86_64__)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace pomfi::detail {
namespace {

// By ASCII byte: a letter-code character's digit times 9, 3 and 1 (255 for any
// other byte, so that a sum with it saturates), except that in `lead` a
// special character that decodes to itself reads kSpecial (CR and LF are
// handled apart): the first byte of a group needs both. By digit sum: the
// lower-case letter, or 0 for no letter and for 'x' (which may start a fold).
struct alignas(64) DecodeTables {
    std::uint8_t lead[128], times3[128], times1[128];
    std::uint8_t letter[64];
};

constexpr std::uint8_t kSpecial = 0xFE;

DecodeTables MakeDecodeTables() {
    DecodeTables t{};
    for (int b = 0; b < 128; ++b) {
        int digit = -1;
        switch (b | 0x20) {
            case 'm': digit = 0; break;
            case 'p': digit = 1; break;
            case 'f': digit = 2; break;
            default: break;
        }
        const bool isLetter = (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
        const std::uint8_t tok = kTokenOfByte[b];
        const bool special = tok != kNone && tok >= kFirstSpecial && tok < kCR;
        t.lead[b] = static_cast<std::uint8_t>(special ? kSpecial : digit < 0 || !isLetter ? 255 : 9 * digit);
        t.times3[b] = static_cast<std::uint8_t>(digit < 0 || !isLetter ? 255 : 3 * digit);
        t.times1[b] = static_cast<std::uint8_t>(digit < 0 || !isLetter ? 255 : digit);
    }
    for (int k = 0; k < 26; ++k) t.letter[k] = k == 'x' - 'a' ? 0 : static_cast<std::uint8_t>('a' + k);
    return t;
}

const DecodeTables kDecode = MakeDecodeTables();

#define POMFI_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,lzcnt,popcnt")))

// The byte's entry in a 128-entry table; a byte >= 0x80 reads the entry of
// its low seven bits.
POMFI_AVX512 inline __m512i Look128(const std::uint8_t* table, __m512i v) {
    return _mm512_permutex2var_epi8(_mm512_load_si512(table), v, _mm512_load_si512(table + 64));
}

template <bool LfBreaks>
POMFI_AVX512 std::size_t Decode(const unsigned char* p, std::size_t n, char*& out) {
    const __m512i letterTable = _mm512_load_si512(kDecode.letter);
    std::size_t i = 0;
    char* o = out;
    unsigned skip = 0;
    while (i + 66 <= n) {
        // The hardware's own prefetching falls behind this loop.
        _mm_prefetch(reinterpret_cast<const char*>(p + i) + 1024, _MM_HINT_T0);
        const __m512i v0 = _mm512_loadu_si512(p + i);
        const __m512i v1 = _mm512_loadu_si512(p + i + 1);
        const __m512i v2 = _mm512_loadu_si512(p + i + 2);
        const __mmask64 letters = _mm512_cmplt_epu8_mask(
            _mm512_sub_epi8(_mm512_or_si512(v0, _mm512_set1_epi8(0x20)), _mm512_set1_epi8('a')), _mm512_set1_epi8(26));
        // The letter a group of three starting here would decode to, where
        // its second and third bytes are ASCII (where the first is a letter,
        // it is ASCII too).
        const __m512i lead = Look128(kDecode.lead, v0);
        const __m512i sum = _mm512_adds_epu8(_mm512_adds_epu8(lead, Look128(kDecode.times3, v1)), Look128(kDecode.times1, v2));
        const __mmask64 ascii12 = _mm512_testn_epi8_mask(_mm512_or_si512(v1, v2), _mm512_set1_epi8(static_cast<char>(0x80)));
        const __m512i lower = _mm512_maskz_permutexvar_epi8(ascii12, sum, letterTable);  // sum 255 reads entry 63, a zero
        const __mmask64 upper = _mm512_testn_epi8_mask(v0, _mm512_set1_epi8(0x20)) & letters;
        const __m512i letter = _mm512_mask_sub_epi8(lower, upper, lower, _mm512_set1_epi8(0x20));
        const __mmask64 noLetter = _mm512_testn_epi8_mask(lower, lower) & letters;
        const __mmask64 cr = _mm512_cmpeq_epi8_mask(v0, _mm512_set1_epi8('\r'));
        const __mmask64 lf = _mm512_cmpeq_epi8_mask(v0, _mm512_set1_epi8('\n'));
        const __mmask64 ascii0 = _mm512_testn_epi8_mask(v0, _mm512_set1_epi8(static_cast<char>(0x80)));
        const __mmask64 ownText = _mm512_mask_cmpeq_epi8_mask(ascii0, lead, _mm512_set1_epi8(static_cast<char>(kSpecial))) |
                                  LineBreakBytes(cr, lf, LfBreaks);
        const DecodeStep step = PlanDecodeStep<LfBreaks>(letters, noLetter, ownText, cr, skip);
        const __m512i values = _mm512_mask_blend_epi8(letters, v0, letter);
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(step.written, values));
        o += std::popcount(step.written);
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

POMFI_AVX512 std::size_t DecodeAvx512(const unsigned char* p, std::size_t n, char*& out, bool lfBreaks) {
    return lfBreaks ? Decode<true>(p, n, out) : Decode<false>(p, n, out);
}

}  // namespace pomfi::detail

#else

namespace pomfi::detail {
std::size_t DecodeAvx512(const unsigned char*, std::size_t, char*&, bool) { return 0; }
}  // namespace pomfi::detail

#endif
