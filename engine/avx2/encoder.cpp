// The encoder's hot loop with AVX2: thirty-two characters at a time are
// classified, their three code bytes looked up, and each run of four
// characters is spread and packed in one byte shuffle chosen by which of the
// four are letters (three bytes each) and which special characters (one).
// A character without a code takes the character before it that has one
// (a fill across the step), and is then written as that one; UTF-8 is
// checked in the same step.
#include <cstdint>

#include "accelerators.h"
#include "table.h"

#if defined(__x86_64__)
#include "avx2/common.h"

namespace pomfi::detail {
namespace {

struct alignas(32) Avx2Tables {
    // Per four characters, by their letter bits (low nibble) and the bits of
    // those that write nothing (high nibble: the second to fourth bytes of a
    // UTF-8 character): the shuffle of one run of four, and its output bytes.
    alignas(16) std::uint8_t pack4[256][16];
    std::uint8_t len4[256];
    // Classification by nibbles: byLow[b & 15] & byHigh[b >> 4] is zero for a
    // byte the loop stops at, and has a bit of `letter` set for a letter.
    // Index 1: with LF line breaks, where an LF is taken as written.
    std::uint8_t byLow[2][16], byHigh[2][16];
    // The three code bytes of a letter b, case folded (the first byte is the
    // upper-case letter's): low[k][b & 15], corrected by high[k][f - 0x71]
    // where f = b | 0x20 is 'q' or later.
    std::uint8_t low[3][16], high[3][16];
    std::uint8_t letter[2];
    std::uint8_t lineCode[3];  // the LF's code, written as text after an LF by a character without a code
    bool usable;  // the table has the shape the loop relies on
};

// Fills the nibble tables for the bytes the loop takes: letters, the special
// characters other than CR and LF, and with `takesLF` LF. False when eight
// bits are not enough to tell them apart.
bool Classify(bool takesLF, std::uint8_t* byLow, std::uint8_t* byHigh, std::uint8_t& letter) {
    // For each high nibble, the low nibbles of its letters and of its other
    // bytes the loop takes; each distinct set gets a bit.
    std::uint16_t letters[16] = {}, others[16] = {};
    for (int b = 0; b < 128; ++b) {
        const std::uint8_t tok = kTokenOfByte[b];
        if (tok < kFirstSpecial)
            letters[b >> 4] |= static_cast<std::uint16_t>(1u << (b & 15));
        else if ((tok != kNone && tok < kCR) || (takesLF && tok == kLF))
            others[b >> 4] |= static_cast<std::uint16_t>(1u << (b & 15));
    }
    std::uint16_t sets[2][8];
    int bits = 0, count[2] = {};
    for (int kind = 0; kind < 2; ++kind) {
        for (int h = 0; h < 16; ++h) {
            const std::uint16_t set = kind == 0 ? letters[h] : others[h];
            if (set == 0) continue;
            int k = 0;
            while (k < count[kind] && sets[kind][k] != set) ++k;
            if (k == count[kind]) {
                if (bits == 8) return false;
                sets[kind][count[kind]++] = set;
                ++bits;
            }
            const auto bit = static_cast<std::uint8_t>(1u << ((kind == 0 ? 0 : count[0]) + k));
            if (kind == 0) letter |= bit;
            byHigh[h] |= bit;
            for (int l = 0; l < 16; ++l)
                if (set >> l & 1) byLow[l] |= bit;
        }
    }
    return true;
}

Avx2Tables MakeAvx2Tables() {
    Avx2Tables t{};
    bool usable = true;
    for (int lf = 0; lf < 2; ++lf) usable = usable && Classify(lf == 1, t.byLow[lf], t.byHigh[lf], t.letter[lf]);
    // The letters themselves, as the arithmetic in the loop takes them.
    for (int i = 0; i < 26; ++i) {
        const char* lower = kTable[i].code;
        const char* upper = kTable[26 + i].code;
        usable = usable && kTokenOfByte['a' + i] == i && kTokenOfByte['A' + i] == 26 + i &&
                 (lower[0] ^ upper[0]) == 0x20 && lower[1] == upper[1] && lower[2] == upper[2];
    }
    for (int b = 'a'; b <= 'z'; ++b) {
        const char* code = kTable[26 + kTokenOfByte[b]].code;
        for (int k = 0; k < 3; ++k) {
            const auto c = static_cast<std::uint8_t>(code[k]);
            if (b < 0x71)
                t.low[k][b & 15] = c;
            else
                t.high[k][b - 0x71] = static_cast<std::uint8_t>(c ^ t.low[k][b & 15]);
        }
    }
    for (int m = 0; m < 256; ++m) {
        int n = 0;
        for (int j = 0; j < 4; ++j) {
            if (m >> (4 + j) & 1) continue;
            if (m >> j & 1) {
                t.pack4[m][n++] = static_cast<std::uint8_t>(j);
                t.pack4[m][n++] = static_cast<std::uint8_t>(4 + j);
                t.pack4[m][n++] = static_cast<std::uint8_t>(8 + j);
            } else {
                t.pack4[m][n++] = static_cast<std::uint8_t>(12 + j);
            }
        }
        t.len4[m] = static_cast<std::uint8_t>(n);
        while (n < 16) t.pack4[m][n++] = 0x80;
    }
    for (int k = 0; k < 3; ++k) t.lineCode[k] = static_cast<std::uint8_t>(kTable[kLF].code[k]);
    t.usable = usable;
    return t;
}

const Avx2Tables kAvx2 = MakeAvx2Tables();

__attribute__((target("avx2"))) inline __m256i Broadcast(const std::uint8_t* table) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

}  // namespace

namespace {

using avx2::FillUp;

// The lanes of v moved up by s (1 to 15) across the whole register, zeros
// coming in at lane 0: lane j holds what was at lane j - s.
template <int s>
__attribute__((target("avx2"))) inline __m256i LanesUp(__m256i v) {
    const __m256i lowHalfUp = _mm256_permute2x128_si256(v, v, 0x08);  // [zeros, low half]
    return _mm256_alignr_epi8(v, lowHalfUp, 16 - s);
}

// Lanes where a UTF-8 error shows (kUtf8), for bytes `cur` whose one, two
// and three bytes before are `prev1` to `prev3`. An error in a sequence shows
// at one of its second to fourth bytes, or at a continuation byte that no
// lead claims.
__attribute__((target("avx2"))) inline std::uint32_t Utf8Errors(__m256i cur, __m256i prev1, __m256i prev2, __m256i prev3) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i high1 = _mm256_shuffle_epi8(Broadcast(kUtf8.byte1High), _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble));
    const __m256i low1 = _mm256_shuffle_epi8(Broadcast(kUtf8.byte1Low), _mm256_and_si256(prev1, nibble));
    const __m256i high2 = _mm256_shuffle_epi8(Broadcast(kUtf8.byte2High), _mm256_and_si256(_mm256_srli_epi16(cur, 4), nibble));
    const __m256i special = _mm256_and_si256(_mm256_and_si256(high1, low1), high2);
    // Unsigned "at least": the maximum is the byte itself.
    const __m256i third = _mm256_cmpeq_epi8(_mm256_max_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0))), prev2);
    const __m256i fourth = _mm256_cmpeq_epi8(_mm256_max_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0))), prev3);
    const __m256i expected = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(special, expected)));
}

// The lanes of the 32 bytes at p from the first that may belong to a
// malformed character on (0 for none): positions 3 to 34 are checked, and 0
// to 2 as well unless `checked`, p[0] starting a character. An error at
// position e lies in a character that starts at e - 3 or later. (Out of line:
// the loop that calls it is faster without it on text of ASCII characters.)
__attribute__((target("avx2,bmi2"), noinline)) std::uint32_t Utf8Bad(const unsigned char* p, bool checked) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    std::uint32_t errors = Utf8Errors(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 3)),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2)),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)), x);
    if (!checked && (Utf8Errors(x, LanesUp<1>(x), LanesUp<2>(x), LanesUp<3>(x)) & 7) != 0) errors |= 1;
    return errors != 0 ? ~0u << __builtin_ctz(errors) : 0;
}

// Lane 31 of v in every lane.
__attribute__((target("avx2"))) inline __m256i TopLane(__m256i v) {
    return _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(7)), _mm256_set1_epi8(3));
}

// Encodes the longest prefix of p[0, n) made of letters, special characters
// other than CR and LF, and CR LF line breaks (with LF line breaks, LF too:
// written as it is, as no CR comes before p[0]), in whole steps of 32 bytes.
// Returns the bytes used, and sets `slot` to the character whose code the
// last of them wrote. It may end one byte past n, finishing a CR LF.
//
// With `NoCode`, also the characters without a code, ASCII or not: each
// writes the code of the last character before it that has one (before
// p[0], `slot`), the LF's as text, unless that is a CR or there is none.
// UTF-8 is checked on the way; a step reads three bytes past its end (up to
// `avail`), so that a character that runs into the next step is checked,
// and written, whole at its first byte. Its other bytes, as every
// continuation byte, write nothing. It may end up to three bytes past n,
// finishing a character or a CR LF.
template <bool NoCode>
__attribute__((target("avx2,bmi2")))
std::size_t EncodeSimple(const unsigned char* p, std::size_t n, std::size_t avail, char*& out, bool lfBreaks,
                         unsigned char& slot) {
    const int lf = lfBreaks ? 1 : 0;
    const __m256i byLow = Broadcast(kAvx2.byLow[lf]), byHigh = Broadcast(kAvx2.byHigh[lf]);
    const __m256i low0 = Broadcast(kAvx2.low[0]), high0 = Broadcast(kAvx2.high[0]);
    const __m256i low1 = Broadcast(kAvx2.low[1]), high1 = Broadcast(kAvx2.high[1]);
    const __m256i low2 = Broadcast(kAvx2.low[2]), high2 = Broadcast(kAvx2.high[2]);
    const __m256i nibble = _mm256_set1_epi8(0x0F), letter = _mm256_set1_epi8(static_cast<char>(kAvx2.letter[lf]));
    const __m256i caseBit = _mm256_set1_epi8(0x20), letterQ = _mm256_set1_epi8('q');

    std::size_t i = 0;
    char* o = out;
    // Whose code each character of the last step wrote; before p[0], `slot`.
    __m256i before = _mm256_set1_epi8(static_cast<char>(slot));
    unsigned lastLane = 31;     // the last character's lane in `before`
    bool checkedAhead = false;  // the step before checked the UTF-8 of this one's first three bytes
    bool crPending = false;     // the step before took a CR whose LF is this one's first byte
    while (i + 32 <= n && i + (NoCode ? 35 : 33) <= avail) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        _mm_prefetch(reinterpret_cast<const char*>(p + i) + 1024, _MM_HINT_T0);
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble);
        const __m256i cls = _mm256_and_si256(_mm256_shuffle_epi8(byLow, x), _mm256_shuffle_epi8(byHigh, hi));
        const __m256i zero = _mm256_setzero_si256();
        auto stop = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(cls, zero)));
        auto letters = ~static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(cls, letter), zero)));
        __m256i src = x;               // the character whose code each one writes
        std::uint32_t starts = ~0u;    // lanes where a character starts
        std::uint32_t bad = 0;         // lanes from a UTF-8 error on
        std::uint32_t drop = 0;        // lanes that write nothing
        std::uint32_t crLf = 0;        // the CRs of CR LFs taken
        __m256i lineCode = _mm256_setzero_si256();  // characters that write the LF's code
        bool anyLineCode = false;
        const bool checked = checkedAhead;
        checkedAhead = false;
        if (stop != 0) {
            if constexpr (NoCode) {
                // UTF-8, where the step holds a byte from 0x80 (it is a stop
                // then): positions 3 to 34 are checked here, and 0 to 2 too
                // unless the step before checked them. (In a step of ASCII
                // bytes no character runs into the next step, and one that
                // starts there is checked there.)
                if (_mm256_movemask_epi8(x) != 0) {
                    bad = Utf8Bad(p + i, checked);
                    checkedAhead = true;
                }
            }
            const __m256i crs = _mm256_cmpeq_epi8(x, _mm256_set1_epi8('\r'));
            const __m256i lfs = _mm256_cmpeq_epi8(x, _mm256_set1_epi8('\n'));
            // A CR LF is a line break: each half written as it is, or with
            // LF line breaks the LF alone (the CR's lane is dropped). A CR in
            // the last lane takes the LF after the step (the next step, or
            // the end below, writes it).
            const auto cr = static_cast<std::uint32_t>(_mm256_movemask_epi8(crs));
            const auto lf = static_cast<std::uint32_t>(_mm256_movemask_epi8(lfs));
            crLf = cr & ((lf >> 1) | (p[i + 32] == '\n' ? 1u << 31 : 0));
            const std::uint32_t pairs = crLf | (lf & ((crLf << 1) | (crPending ? 1u : 0)));
            drop = lfBreaks ? crLf : 0;
            if constexpr (!NoCode) {
                stop &= ~pairs;
            } else {
                // Continuation bytes (0x80-0xBF: below -64 as signed bytes)
                // write nothing; the characters without a code are the other
                // stops but CRs and LFs.
                const __m256i contV = _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), x);
                const __m256i noCodeV = _mm256_andnot_si256(_mm256_or_si256(_mm256_or_si256(crs, lfs), contV),
                                                            _mm256_cmpeq_epi8(cls, zero));
                const auto cont = static_cast<std::uint32_t>(_mm256_movemask_epi8(contV));
                const auto noCode = static_cast<std::uint32_t>(_mm256_movemask_epi8(noCodeV));
                starts = ~cont;
                drop |= cont;
                std::uint32_t unusable = 0;
                if ((noCode | cont) != 0) {
                    // Each character without a code takes the one before it,
                    // carried over any run of such characters.
                    src = FillUp(_mm256_andnot_si256(_mm256_or_si256(noCodeV, contV), x), TopLane(before));
                    // After an LF it writes the LF's code as text, three
                    // bytes like a letter's. After a CR (which may fold with
                    // an LF later) and with no character before it (it writes
                    // nothing) the scalar code takes over.
                    unusable = noCode & static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
                                            _mm256_cmpeq_epi8(src, zero), _mm256_cmpeq_epi8(src, _mm256_set1_epi8('\r')))));
                    lineCode = _mm256_and_si256(noCodeV, _mm256_cmpeq_epi8(src, _mm256_set1_epi8('\n')));
                    anyLineCode = !_mm256_testz_si256(lineCode, lineCode);
                    const __m256i srcHi = _mm256_and_si256(_mm256_srli_epi16(src, 4), nibble);
                    const __m256i srcCls =
                        _mm256_and_si256(_mm256_shuffle_epi8(byLow, src), _mm256_shuffle_epi8(byHigh, srcHi));
                    letters = ~static_cast<std::uint32_t>(
                                  _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(srcCls, letter), zero))) |
                              static_cast<std::uint32_t>(_mm256_movemask_epi8(lineCode));
                }
                // Left: CRs and LFs that are no CR LF, and the above.
                stop = (stop & ~pairs & ~noCode & ~cont) | unusable | bad;
            }
        }
        unsigned count = 32;
        if (stop != 0) {
            count = static_cast<unsigned>(__builtin_ctz(stop));
            if (NoCode && bad != 0) {
                // A bad byte may fall inside a character: back to where it
                // starts. When it started in the step before (the bytes
                // before the stop are all continuation bytes), that
                // character is finished below. A CR LF is taken whole.
                const std::uint32_t upTo = starts & (count == 31 ? ~0u : (2u << count) - 1);
                count = upTo != 0 ? 31 - static_cast<unsigned>(__builtin_clz(upTo)) : 0;
                if (count > 0 && (crLf >> (count - 1) & 1)) --count;
            }
            if (count == 0) break;
            letters &= (1u << count) - 1;  // what follows the stop writes one byte each, within the overhang
            drop &= (1u << count) - 1;
        }

        // Code bytes of every byte taken as a letter (the other bytes' are
        // not used): a look-up on the low nibble, corrected from 'q' on.
        const __m256i xr = avx2::InRunOrder(src);
        const __m256i fromQ = _mm256_sub_epi8(_mm256_or_si256(xr, caseBit), letterQ);
        __m256i c0 = _mm256_xor_si256(
            _mm256_xor_si256(_mm256_shuffle_epi8(low0, xr), _mm256_shuffle_epi8(high0, fromQ)),
            _mm256_and_si256(xr, caseBit));
        __m256i c1 = _mm256_xor_si256(_mm256_shuffle_epi8(low1, xr), _mm256_shuffle_epi8(high1, fromQ));
        __m256i c2 = _mm256_xor_si256(_mm256_shuffle_epi8(low2, xr), _mm256_shuffle_epi8(high2, fromQ));
        if (NoCode && anyLineCode) {
            const __m256i at = avx2::InRunOrder(lineCode);
            c0 = _mm256_blendv_epi8(c0, _mm256_set1_epi8(static_cast<char>(kAvx2.lineCode[0])), at);
            c1 = _mm256_blendv_epi8(c1, _mm256_set1_epi8(static_cast<char>(kAvx2.lineCode[1])), at);
            c2 = _mm256_blendv_epi8(c2, _mm256_set1_epi8(static_cast<char>(kAvx2.lineCode[2])), at);
        }
        avx2::Rows rows(c0, c1, c2, xr);

        char* w = o;
        if (drop != 0) {
            // A shuffle per run of four, which may drop bytes.
            for (int k = 0; k < 4; ++k) {
                const unsigned lo = (letters >> (8 * k) & 0xF) | (drop >> (8 * k) & 0xF) << 4;
                const unsigned hi4 = (letters >> (8 * k + 4) & 0xF) | (drop >> (8 * k + 4) & 0xF) << 4;
                const __m256i shuffle = _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kAvx2.pack4[lo]))),
                    _mm_load_si128(reinterpret_cast<const __m128i*>(kAvx2.pack4[hi4])), 1);
                const __m256i packed = _mm256_shuffle_epi8(rows.row[k], shuffle);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm256_castsi256_si128(packed));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w + kAvx2.len4[lo]), _mm256_extracti128_si256(packed, 1));
                w += kAvx2.len4[lo] + kAvx2.len4[hi4];
            }
        } else {
            w = rows.Write(letters, w);
        }
        before = src;
        if (count == 32) [[likely]] {
            // The next step's loads wait for no result of this one.
            o = w;
            i += 32;
            crPending = (crLf >> 31) != 0;
            continue;
        }
        // Past a stop every byte was written as one, and is dropped again.
        o = w - (32 - count);
        i += count;
        crPending = false;
        lastLane = count - 1;
        break;
    }
    if (i > 0) {
        if constexpr (NoCode) {
            alignas(32) unsigned char lanes[32];
            _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), before);
            slot = lanes[lastLane];
            // The rest of a character that the last step wrote (checked
            // there).
            i = EndOfCharacter(p, i, avail);
        } else {
            slot = p[i - 1];
        }
        // The LF of the last step's last CR.
        if (crPending) {
            *o++ = '\n';
            ++i;
            slot = '\n';
        }
    }
    out = o;
    return i;
}

}  // namespace

std::size_t EncodeAvx2(const unsigned char* p, std::size_t n, std::size_t avail, char*& out, EncodeCarry& carry) {
    if (!kAvx2.usable || carry.prevCR) return 0;
    return EncodeSimple<true>(p, n, avail, out, carry.lfBreaks, carry.slot);
}

std::size_t EncodeAvx2Coded(const unsigned char* p, std::size_t n, std::size_t avail, char*& out, EncodeCarry& carry) {
    if (!kAvx2.usable || carry.prevCR) return 0;
    return EncodeSimple<false>(p, n, avail, out, carry.lfBreaks, carry.slot);
}

}  // namespace pomfi::detail

#else

namespace pomfi::detail {
std::size_t EncodeAvx2(const unsigned char*, std::size_t, std::size_t, char*&, EncodeCarry&) { return 0; }
std::size_t EncodeAvx2Coded(const unsigned char*, std::size_t, std::size_t, char*&, EncodeCarry&) { return 0; }
}  // namespace pomfi::detail

#endif
