// The decoder's accelerators with AVX2. The hot loop takes sixty-four bytes
// at a time in two halves, every position decoded as if a group started
// there, then the values at the real group starts packed together eight
// bytes at a time. The reader takes the model's padded text out of step,
// thirty-two groups at a time.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "accelerators.h"
#include "table.h"

#if defined(__x86_64__)
#include "avx2/common.h"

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


// The reader: thirty-two groups of padded text (96 characters) a step. The
// low half of each register takes groups 0-15 (characters 0-47), the high
// half groups 16-31 (characters 48-95).
//
// A letter code is read by its digit sum, as above. A special code is found
// by its third character c (lower-cased), which alone tells nearly all of
// them apart: c's low nibble and a block chosen by its high nibble pick one
// of 64 places, which hold the first two characters the code must have and
// the text it decodes to. The codes whose place another code took (for
// example "x$x", whose third character ends "$$x" too) are checked one by
// one.
struct alignas(32) ReadTables {
    std::uint8_t gather[3][3][32];  // [character j of a group][register A, B, C]: its lane, or 0x80
    std::uint8_t block[32];         // by c's high nibble: 16 times its block, or 0x80 for none
    std::uint8_t first[4][32], second[4][32], text[4][32];  // by block, then c's low nibble
    struct Extra {
        std::uint8_t first, second, third, text;
    };
    std::array<Extra, 2> extras;  // unused: first character 0xFF, which no group has
    bool usable;
};

constexpr std::uint8_t kReadFolds = 1;  // the text of "x13" and "x10": it may fold

ReadTables MakeReadTables() {
    ReadTables t{};
    for (int j = 0; j < 3; ++j)
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 32; ++k) {
                const int at = 3 * (k & 15) + j;
                t.gather[j][r][k] = static_cast<std::uint8_t>(at / 16 == r ? at % 16 : 0x80);
            }
    std::fill(std::begin(t.block), std::end(t.block), std::uint8_t{0x80});
    t.extras.fill({0xFF, 0xFF, 0xFF, 0});
    t.usable = kAvx2.usable;  // (letters are read with the hot loop's tables)
    int blocks = 0;
    std::size_t extras = 0;
    for (int tok = kFirstSpecial; tok < kTokens; ++tok) {
        const char* code = kTable[tok].code;
        const auto a = static_cast<unsigned char>(code[0]), b = static_cast<unsigned char>(code[1]),
                   c = static_cast<unsigned char>(code[2]);
        const std::uint8_t text = tok >= kCR ? kReadFolds : static_cast<std::uint8_t>(kTable[tok].character);
        // The second and third characters are compared lower-cased; no code
        // starts with NUL (the tables' "none"), nor with a letter-code
        // character, so that a group is a letter code or a special code,
        // never both.
        t.usable = t.usable && a != 0 && c < 0x80 && AsciiLower(b) == b && AsciiLower(c) == c && text != 0 &&
                   CodeDigit(static_cast<unsigned char>(AsciiLower(a))) < 0;
        if (c >= 0x80) continue;
        if (t.block[c >> 4] == 0x80) {
            if (blocks == 4) {
                t.usable = false;
                continue;
            }
            t.block[c >> 4] = static_cast<std::uint8_t>(16 * blocks++);
        }
        const int blk = t.block[c >> 4] / 16, lo = c & 15;
        if (t.text[blk][lo] == 0) {
            t.first[blk][lo] = a;
            t.second[blk][lo] = b;
            t.text[blk][lo] = text;
        } else if (extras < t.extras.size()) {
            t.extras[extras++] = {a, b, c, text};
        } else {
            t.usable = false;
        }
    }
    for (int half = 16; half < 32; ++half) {
        t.block[half] = t.block[half - 16];
        for (int blk = 0; blk < 4; ++blk) {
            t.first[blk][half] = t.first[blk][half - 16];
            t.second[blk][half] = t.second[blk][half - 16];
            t.text[blk][half] = t.text[blk][half - 16];
        }
    }
    return t;
}

const ReadTables kRead = MakeReadTables();

// Lower-cases the ASCII letters of v.
POMFI_AVX2 inline __m256i Lower(__m256i v) {
    const __m256i fromA = _mm256_sub_epi8(v, Splat('A'));
    const __m256i upper = _mm256_cmpeq_epi8(_mm256_min_epu8(fromA, Splat(25)), fromA);
    return _mm256_or_si256(v, _mm256_and_si256(upper, Splat(0x20)));
}

// Sixteen bytes at q in the low half, the sixteen at q + 48 in the high half.
POMFI_AVX2 inline __m256i Halves(const unsigned char* q) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 48)), 1);
}

// Character j of each of 32 groups from the three registers.
POMFI_AVX2 inline __m256i Gather(__m256i a, __m256i b, __m256i c, int j) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, Table(kRead.gather[j][0])),
                                           _mm256_shuffle_epi8(b, Table(kRead.gather[j][1]))),
                           _mm256_shuffle_epi8(c, Table(kRead.gather[j][2])));
}

// A 64-entry table in four blocks of 16, read at places given as one index
// per block (Places): pshufb reads zero where the index has its high bit set.
struct Places {
    __m256i index[4];

    // `at` is 16 times the block plus the low nibble (0x80 and up for none);
    // each block's index is brought to 0x70-0x7F where the place is in that
    // block, and to 0x80 or more where it is not.
    POMFI_AVX2 explicit Places(__m256i at) {
        for (int blk = 0; blk < 4; ++blk)
            index[blk] = _mm256_adds_epu8(_mm256_sub_epi8(at, Splat(static_cast<char>(16 * blk))), Splat(0x70));
    }

    POMFI_AVX2 __m256i Look(const std::uint8_t (*table)[32]) const {
        __m256i r = _mm256_setzero_si256();
        for (int blk = 0; blk < 4; ++blk) r = _mm256_or_si256(r, _mm256_shuffle_epi8(Table(table[blk]), index[blk]));
        return r;
    }
};

// The texts of the 32 groups at q: the letter or special character, 0 for
// no entry; in `folds` the groups whose text is "x13" or "x10".
POMFI_AVX2 inline __m256i ReadTexts(const unsigned char* q, std::uint32_t& folds) {
    const __m256i ra = Halves(q), rb = Halves(q + 16), rc = Halves(q + 32);
    const __m256i g0 = Gather(ra, rb, rc, 0), g1 = Gather(ra, rb, rc, 1), g2 = Gather(ra, rb, rc, 2);

    // Letters by their digit sums, as in the hot loop, but with 'x'.
    const __m256i sum =
        _mm256_adds_epu8(_mm256_adds_epu8(Digit(g0, kAvx2.times9), Digit(g1, kAvx2.times3)), Digit(g2, kAvx2.times1));
    const __m256i x = _mm256_and_si256(_mm256_cmpeq_epi8(sum, Splat('x' - 'a')), Splat('x'));
    const __m256i lower = _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(Table(kAvx2.letterLo), _mm256_adds_epu8(sum, Splat(0x70))),
                        _mm256_shuffle_epi8(Table(kAvx2.letterHi), _mm256_sub_epi8(sum, Splat(16)))),
        x);
    const __m256i upper = _mm256_andnot_si256(g0, Splat(0x20));  // 0x20 where the first character is upper case
    const __m256i letter =
        _mm256_sub_epi8(lower, _mm256_andnot_si256(_mm256_cmpeq_epi8(lower, _mm256_setzero_si256()), upper));
    const __m256i l1 = Lower(g1), l2 = Lower(g2);

    // Special codes by their third character.
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(l2, 4), Splat(0x0F));
    const Places at(_mm256_or_si256(_mm256_shuffle_epi8(Table(kRead.block), high), _mm256_and_si256(l2, Splat(0x0F))));
    const __m256i match = _mm256_and_si256(_mm256_cmpeq_epi8(at.Look(kRead.first), g0),
                                           _mm256_cmpeq_epi8(at.Look(kRead.second), l1));
    __m256i special = _mm256_and_si256(match, at.Look(kRead.text));
    for (const auto& extra : kRead.extras) {
        const __m256i is = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpeq_epi8(g0, Splat(static_cast<char>(extra.first))),
                             _mm256_cmpeq_epi8(l1, Splat(static_cast<char>(extra.second)))),
            _mm256_cmpeq_epi8(l2, Splat(static_cast<char>(extra.third))));
        special = _mm256_blendv_epi8(special, Splat(static_cast<char>(extra.text)), is);
    }
    folds = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(special, Splat(kReadFolds))));
    return _mm256_or_si256(letter, special);
}

// The padding: 32 bytes a step, each special character as its three code
// characters and any other byte as itself (the encoder's rows, with the
// special characters where the letters are there). A code character is
// looked up by the byte's low nibble in the block of its high nibble.
constexpr int kPadBlocks = 6;

struct alignas(32) PadTables {
    std::uint8_t byLow[32], byHigh[32];        // special characters, CR and LF too, as byLow/byHigh above
    std::uint8_t code[3][kPadBlocks][32];      // code character k of a special character, by block and low nibble
    std::uint8_t blockHigh[kPadBlocks];        // each block's high nibble (0xFF: none)
    bool usable;
};

PadTables MakePadTables() {
    PadTables t{};
    std::fill(std::begin(t.blockHigh), std::end(t.blockHigh), std::uint8_t{0xFF});
    t.usable = true;
    int blocks = 0;
    for (int tok = kFirstSpecial; tok < kTokens; ++tok) {
        const auto b = static_cast<unsigned char>(kTable[tok].character);
        const int high = b >> 4, low = b & 15;
        t.byLow[low] |= static_cast<std::uint8_t>(1u << high);
        int blk = 0;
        while (blk < blocks && t.blockHigh[blk] != high) ++blk;
        if (blk == blocks) {
            if (blocks == kPadBlocks) {
                t.usable = false;
                continue;
            }
            t.blockHigh[blocks++] = static_cast<std::uint8_t>(high);
        }
        for (int k = 0; k < 3; ++k) t.code[k][blk][low] = static_cast<std::uint8_t>(kTable[tok].code[k]);
    }
    for (int h = 0; h < 8; ++h) t.byHigh[h] = static_cast<std::uint8_t>(1u << h);
    for (int half = 16; half < 32; ++half) {
        t.byLow[half] = t.byLow[half - 16];
        t.byHigh[half] = t.byHigh[half - 16];
        for (int k = 0; k < 3; ++k)
            for (int blk = 0; blk < kPadBlocks; ++blk) t.code[k][blk][half] = t.code[k][blk][half - 16];
    }
    return t;
}

const PadTables kPadding = MakePadTables();
}  // namespace

POMFI_AVX2 std::size_t DecodeAvx2(const unsigned char* p, std::size_t n, char*& out, DecodeCarry& carry) {
    if (!kAvx2.usable || carry.prevCR) return 0;
    const std::size_t used = carry.lfBreaks ? Decode<true>(p, n, out) : Decode<false>(p, n, out);
    if (used > 0) carry.slot = LastGroupToken(p, used);
    return used;
}


POMFI_AVX2 std::size_t ReadGroupsAvx2(const unsigned char* chars, std::size_t groups, char*& out, unsigned char& text) {
    if (!kRead.usable) return 0;
    std::size_t k = 0;
    char* o = out;
    __m256i below = _mm256_set1_epi8(static_cast<char>(text));  // the text before the step, in every lane
    while (k + 32 <= groups) {
        std::uint32_t folds;
        // A group without an entry writes the text before it again.
        const __m256i shown = avx2::FillUp(ReadTexts(chars + 3 * k, folds), below);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), shown);
        // An 'x' passes the fold at once when the text after it is no '1'
        // (no "x13x10" goes on from it); the step stops before one that may
        // not, and never ends on an 'x' (its text after is not known).
        const auto xs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(shown, Splat('x'))));
        const auto ones = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(shown, Splat('1'))));
        const std::uint32_t stops = folds | (xs & ((ones >> 1) | 0x80000000u));
        unsigned count = stops != 0 ? static_cast<unsigned>(__builtin_ctz(stops)) : 32;
        const std::uint32_t lastNotX = ~xs & (count == 32 ? ~0u : (1u << count) - 1);
        count = lastNotX != 0 ? 32 - static_cast<unsigned>(__builtin_clz(lastNotX)) : 0;
        o += count;
        k += count;
        if (count < 32) {
            if (count > 0) {
                alignas(32) unsigned char lanes[32];
                _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), shown);
                below = _mm256_set1_epi8(static_cast<char>(lanes[count - 1]));
            }
            break;
        }
        below = _mm256_shuffle_epi8(_mm256_permute2x128_si256(shown, shown, 0x11), Splat(15));
    }
    text = static_cast<unsigned char>(_mm256_cvtsi256_si32(below));
    out = o;
    return k;
}


POMFI_AVX2 std::size_t PadAvx2(const unsigned char* p, std::size_t n, bool crBefore, bool lfBreaks, unsigned char*& to) {
    if (!kPadding.usable) return 0;
    std::size_t i = 0;
    char* w = reinterpret_cast<char*>(to);
    const __m256i byLow = Table(kPadding.byLow), byHigh = Table(kPadding.byHigh);
    while (i + 32 <= n) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        std::uint32_t stops = static_cast<std::uint32_t>(_mm256_movemask_epi8(x));  // bytes from 0x80
        if (lfBreaks) {
            // An LF that follows no CR pads to six characters: the scalar code takes it.
            const auto cr = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, Splat('\r'))));
            const auto lf = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, Splat('\n'))));
            const bool crAhead = i > 0 ? p[i - 1] == '\r' : crBefore;
            stops |= lf & ~(cr << 1 | (crAhead ? 1u : 0u));
        }
        const unsigned count = stops != 0 ? static_cast<unsigned>(__builtin_ctz(stops)) : 32;
        if (count == 0) break;
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), Splat(0x0F));
        const __m256i special = _mm256_and_si256(_mm256_shuffle_epi8(byLow, x), _mm256_shuffle_epi8(byHigh, high));
        std::uint32_t three = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(special, _mm256_setzero_si256())));
        if (count < 32) three &= (1u << count) - 1;
        // The code characters, in run order (only the special characters' are used).
        const __m256i xr = avx2::InRunOrder(x);
        const __m256i lowR = _mm256_and_si256(xr, Splat(0x0F));
        const __m256i highR = _mm256_and_si256(_mm256_srli_epi16(xr, 4), Splat(0x0F));
        __m256i code[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
        for (int blk = 0; blk < kPadBlocks && kPadding.blockHigh[blk] != 0xFF; ++blk) {
            const __m256i in = _mm256_cmpeq_epi8(highR, Splat(static_cast<char>(kPadding.blockHigh[blk])));
            const __m256i index = _mm256_or_si256(lowR, _mm256_andnot_si256(in, Splat(static_cast<char>(0x80))));
            for (int k = 0; k < 3; ++k)
                code[k] = _mm256_or_si256(code[k], _mm256_shuffle_epi8(Table(kPadding.code[k][blk]), index));
        }
        w = avx2::Rows(code[0], code[1], code[2], xr).Write(three, w);
        if (count < 32) {
            // Past the stop every byte was written as one, and is dropped again.
            w -= 32 - count;
            i += count;
            break;
        }
        i += 32;
    }
    to = reinterpret_cast<unsigned char*>(w);
    return i;
}

}  // namespace pomfi::detail

#else

namespace pomfi::detail {
std::size_t DecodeAvx2(const unsigned char*, std::size_t, char*&, DecodeCarry&) { return 0; }
std::size_t ReadGroupsAvx2(const unsigned char*, std::size_t, char*&, unsigned char&) { return 0; }
std::size_t PadAvx2(const unsigned char*, std::size_t, bool, bool, unsigned char*&) { return 0; }
}  // namespace pomfi::detail

#endif
