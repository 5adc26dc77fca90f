// The decoder's accelerator with AVX-512 (VBMI, VBMI2): sixty-four bytes a
// step of any ASCII text, in step or out of step.
//
// Two loops take turns. The in-step loop takes clean Pomfi text, where every
// group starts at a byte (a special character alone, a letter code of three
// bytes); it is the faster one. The loop for any text pads the input, as
// the model does, into a buffer and reads the padded text three characters
// at a time; it goes back to the in-step loop after a step whose groups all
// start at bytes.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "accelerators.h"
#include "table.h"

#if defined(__x86_64__)

#include "avx512/common.h"

namespace pomfi::detail {
namespace {

using namespace avx512;

struct alignas(64) DecodeTables {
    // By ASCII byte: the first padded character (the byte itself, or its
    // code's first), and the second and third code characters of a special
    // character (0 for the others).
    std::uint8_t first[128], second[128], third[128];
    // A letter-code character's digit times 9, 3 and 1 (255 for any other
    // byte, so that a sum with it saturates); `lead` reads the group's
    // first character as it is, the others read lower-cased characters.
    std::uint8_t lead[128], times3[128], times1[128];
    // Special codes by the table's hash (SpecialSlot): h = (hash0[c0] +
    // hash1[c1] + hash2[c2]) & 63 picks the one code that may match; code0-2
    // hold it (0xFF: none) and text what it decodes to (CR and LF for the
    // line-break codes).
    std::uint8_t hash0[128], hash1[128], hash2[128];
    std::uint8_t code0[64], code1[64], code2[64], text[64];
    std::uint8_t letter[64];  // lower-case letter by digit sum, 0 for none
    bool usable;
};

DecodeTables MakeDecodeTables() {
    DecodeTables t{};
    for (int b = 0; b < 128; ++b) {
        const std::uint8_t tok = kTokenOfByte[b];
        const bool special = tok != kNone && tok >= kFirstSpecial;
        t.first[b] = static_cast<std::uint8_t>(special ? kTable[tok].code[0] : b);
        t.second[b] = special ? static_cast<std::uint8_t>(kTable[tok].code[1]) : 0;
        t.third[b] = special ? static_cast<std::uint8_t>(kTable[tok].code[2]) : 0;
        t.lead[b] = t.times3[b] = t.times1[b] = 255;
    }
    t.usable = true;
    for (int d = 0; d < 3; ++d) {
        const auto lower = static_cast<unsigned char>(kCodeDigits[static_cast<std::size_t>(d)]);
        const auto upper = static_cast<unsigned char>(lower - 32);
        t.lead[lower] = t.lead[upper] = static_cast<std::uint8_t>(9 * d);
        t.times3[lower] = static_cast<std::uint8_t>(3 * d);
        t.times1[lower] = static_cast<std::uint8_t>(d);
    }
    for (int k = 0; k < 26; ++k) {
        t.letter[k] = static_cast<std::uint8_t>(kTable[k].character);
        t.usable = t.usable && TokenOfCode(kTable[k].code[0], kTable[k].code[1], kTable[k].code[2]) == k;
    }
    // Every special code must have a second character (the lane tests use
    // it); the hash is the table's own (SpecialSlot).
    for (int tok = kFirstSpecial; tok < kTokens; ++tok) t.usable = t.usable && kTable[tok].code[1] != 0;
    const bool found = kSpecialCodes.found;
    for (int b = 0; b < 128; ++b) {
        t.hash0[b] = static_cast<std::uint8_t>(b & 63);
        t.hash1[b] = static_cast<std::uint8_t>((kSpecialCodes.m1 * static_cast<unsigned>(b)) & 63);
        t.hash2[b] = static_cast<std::uint8_t>((kSpecialCodes.m2 * static_cast<unsigned>(b)) & 63);
    }
    for (int h = 0; h < 64; ++h) {
        t.code0[h] = t.code1[h] = t.code2[h] = 0xFF;
        const std::uint8_t tok = kSpecialCodes.token[h];
        if (tok == kNone) continue;
        const char* c = kTable[tok].code;
        t.code0[h] = static_cast<std::uint8_t>(c[0]);
        t.code1[h] = static_cast<std::uint8_t>(c[1]);
        t.code2[h] = static_cast<std::uint8_t>(c[2]);
        t.text[h] = static_cast<std::uint8_t>(kTable[tok].character);
        // The second and third characters are compared lower-cased.
        t.usable = t.usable && AsciiLower(static_cast<unsigned char>(c[1])) == static_cast<unsigned char>(c[1]) &&
                   AsciiLower(static_cast<unsigned char>(c[2])) == static_cast<unsigned char>(c[2]);
    }
    t.usable = t.usable && found;
    return t;
}

const DecodeTables kDecode = MakeDecodeTables();

inline std::uint64_t Below(unsigned lane) { return lane >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << lane) - 1; }

POMFI_AVX512 inline __m512i Splat(int c) { return _mm512_set1_epi8(static_cast<char>(c)); }

POMFI_AVX512 inline std::uint64_t Lanes(__m512i v, char c) { return _mm512_cmpeq_epi8_mask(v, Splat(c)); }

POMFI_AVX512 inline unsigned char LaneByte(__m512i v, unsigned lane) {
    return static_cast<unsigned char>(
        _mm_cvtsi128_si32(_mm512_castsi512_si128(_mm512_permutexvar_epi8(Splat(static_cast<int>(lane)), v))));
}

// The in-step loop, for text whose groups all start at a byte (clean Pomfi
// text): every non-letter is a group of its own, every run of letters is
// read in threes from its first byte (GroupStarts), and any other group
// stops it, whereupon the loop for any text below takes over.
//
// By ASCII byte: a letter-code character's digit times 9, 3 and 1 (255 for any
// other byte, so that a sum with it saturates), except that in `lead` a
// special character that decodes to itself reads kSpecial (CR and LF are
// handled apart): the first byte of a group needs both. By digit sum: the
// lower-case letter, or 0 for no letter and for 'x' (which may start a fold).
struct alignas(64) InStepTables {
    std::uint8_t lead[128], times3[128], times1[128];
    std::uint8_t letter[64];
};

constexpr std::uint8_t kSpecial = 0xFE;

InStepTables MakeInStepTables() {
    InStepTables t{};
    for (int b = 0; b < 128; ++b) {
        const int digit = CodeDigit(static_cast<unsigned char>(b | 0x20));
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

const InStepTables kInStep = MakeInStepTables();

template <bool LfBreaks>
POMFI_AVX512 std::size_t DecodeInStep(const unsigned char* p, std::size_t n, char*& out) {
    const __m512i letterTable = _mm512_load_si512(kInStep.letter);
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
        const __m512i lead = Look128(kInStep.lead, v0);
        const __m512i sum = _mm512_adds_epu8(_mm512_adds_epu8(lead, Look128(kInStep.times3, v1)), Look128(kInStep.times1, v2));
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

// The loop for any ASCII text, in two stages over a buffer of padded text.
//
// Padding runs a chunk of input ahead of the reading. Each step of up to 64
// bytes gets each byte's padded characters (first, second, third; the last
// two are 0 for a character that stays one character long), spreads them
// to three slots a byte (192 slots in three registers) and squeezes out the
// empty slots, which leaves the padded text in order. The first padded
// character of each byte carries the flag 0x80, so that the reading knows
// which groups start at a byte (the only places to stop at) and how many
// bytes lie before any group. With LF line breaks a lone LF is first
// widened to CR LF (it pads to "x13x10").
//
// Reading: every three characters of the padded text are a group, so 64
// groups are three fixed gathers from 192 characters. Each is looked up (a
// letter by its digit sum, a special code by the table's hash), the slot is
// carried over groups without an entry, and a CR group right before an LF
// group folds into one line break. A step reads 64 groups and writes the
// first 63, so that the last one tells whether the one before folds; it
// writes fewer when a fold may start in its last five groups. The rare
// "x13x10" spelled with single characters stops the loop, and the scalar
// code writes it.
//
// The loop returns at the last place where a group starts at a byte and the
// fold holds nothing; what it wrote past that place is written again by the
// code after it.
struct alignas(64) PadTables {
    std::uint8_t spread[3][64];  // slot 64r + l of the 192: first (0-63) or second (64-127) of its byte
    std::uint8_t gather[3][64];  // lane k: padded character 3k + j
};

constexpr PadTables kPad = [] {
    PadTables t{};
    for (int r = 0; r < 3; ++r) {
        for (int l = 0; l < 64; ++l) {
            const int slot = 64 * r + l, byte = slot / 3, k = slot % 3;
            t.spread[r][l] = static_cast<std::uint8_t>(k == 1 ? 64 + byte : byte);
        }
    }
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 64; ++k) t.gather[j][k] = static_cast<std::uint8_t>(3 * k + j);
    return t;
}();

// Slots 2, 5, 8, ... of the 192 in register r: the third padded characters.
constexpr std::uint64_t kThirdSlots[3] = {kPhase0 << 2, kPhase0 << 1, kPhase0};

// Lanes of gather[j] that read the third register (3k + j >= 128).
constexpr std::uint64_t kThirdRegister[3] = {~((std::uint64_t{1} << 43) - 1), ~((std::uint64_t{1} << 43) - 1),
                                             ~((std::uint64_t{1} << 42) - 1)};

POMFI_AVX512 inline std::uint64_t BelowClamped(long lanes) {
    return lanes <= 0 ? 0 : Below(static_cast<unsigned>(lanes));
}

// A step of padding: up to 64 bytes at p (fewer at a byte >= 0x80, and with
// LF line breaks as many as fit once their lone LFs are widened), as each
// byte's first, second and third padded characters. At the start of the
// text, `crBefore` tells whether the byte before p is a CR; later steps read
// it.
struct PadInput {
    __m512i first, second, third;
    unsigned take;   // bytes used
    unsigned lanes;  // lanes in use (bytes, and the CRs widening added)
    bool nonAscii;   // the bytes used end at a byte >= 0x80
};

template <bool LfBreaks>
POMFI_AVX512 inline PadInput PadLook(const unsigned char* p, bool atStart, bool crBefore) {
    const __m512i v = _mm512_loadu_si512(p);
    const std::uint64_t high = _mm512_movepi8_mask(v);
    const unsigned firstHigh = high != 0 ? static_cast<unsigned>(__builtin_ctzll(high)) : 64;
    unsigned take = firstHigh;
    __m512i e = v;
    unsigned lanes = take;
    std::uint64_t flagged = ~std::uint64_t{0};  // lanes whose first character starts a byte
    if (LfBreaks) {
        // A lone LF follows a byte that is no CR. That byte is read again
        // here, so that no step waits for the one before.
        const std::uint64_t crBehind = atStart ? (Lanes(v, '\r') << 1) | (crBefore ? 1u : 0u)
                                               : Lanes(_mm512_loadu_si512(p - 1), '\r');
        std::uint64_t lone = Lanes(v, '\n') & ~crBehind;
        // Sixty bytes a step leave room for four lone LFs (lines of text are
        // longer than fifteen bytes); a step with more takes fewer bytes.
        take = std::min(take, 60u);
        const unsigned wide = static_cast<unsigned>(std::popcount(lone & Below(take)));
        if (wide > 64 - take) [[unlikely]]
            take = std::max(64 - wide, 32u);
        lone &= Below(take);
        // Most steps hold at most two lone LFs: the first CR takes the first
        // LF's lane, the second the lane after the second LF's.
        const std::uint64_t firstLone = lone & (0 - lone), laterLone = lone ^ firstLone;
        std::uint64_t crs = firstLone | (laterLone << 1);
        if ((laterLone & (laterLone - 1)) != 0) [[unlikely]]
            crs = WidenedCRs(lone);
        e = _mm512_mask_expand_epi8(Splat('\r'), ~crs, v);
        lanes = take + static_cast<unsigned>(std::popcount(lone));
        flagged = ~(crs << 1);
    }
    return {_mm512_or_si512(Look128(kDecode.first, e), _mm512_maskz_mov_epi8(flagged, Splat(0x80))),
            Look128(kDecode.second, e), Look128(kDecode.third, e), take, lanes, take == firstHigh && firstHigh < 64};
}

// Appends a step's padded text at `to`: spread to three slots a byte,
// squeezed.
POMFI_AVX512 inline void PadWrite(const PadInput& in, unsigned char*& to) {
    for (int r = 0; r < 3; ++r) {
        const __m512i idx = _mm512_load_si512(kPad.spread[r]);
        const __m512i slots =
            _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(in.first, idx, in.second), kThirdSlots[r], idx, in.third);
        const std::uint64_t keep =
            _mm512_test_epi8_mask(slots, slots) & BelowClamped(3 * static_cast<long>(in.lanes) - 64 * r);
        _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(keep, slots));
        to += std::popcount(keep);
    }
}

// One step of the reading, once written.
struct ReadStep {
    __m512i shown;             // the text each group writes (0: none yet)
    std::uint64_t starts[3];   // groups whose first, second, third character starts a byte
    std::uint64_t cr, x;       // groups that write a CR or an 'x'
    std::uint64_t hold;        // groups after which the fold holds something
    std::uint64_t foldCR;      // CR groups that fold with the LF group after them
    std::uint64_t three;       // written groups that spell "x13" or "x10"
    std::uint64_t nonEmpty;    // written groups that write one byte
    unsigned done;             // groups written
    bool bad;                  // stopped before "x13x10" spelled with single characters
};

// What the groups of a step write, as far as the step itself tells: each
// group's own text, or the one of the last group before it with a text;
// `none` marks the groups before the first text (they write the slot).
struct Carried {
    __m512i text;
    std::uint64_t none;
};

POMFI_AVX512 inline Carried CarryTexts(__m512i text, __mmask64 found) {
    const __m512i last = LastAtOrBelow(found);
    return {_mm512_permutexvar_epi8(_mm512_sub_epi8(last, Splat(1)), text), _mm512_testn_epi8_mask(last, last)};
}

// The groups of the padded text at b, `live` of them (up to 64), looked up:
// all a step needs that does not depend on the steps before it.
struct Groups {
    Carried carried;
    std::uint64_t starts[3];  // groups whose first, second, third character starts a byte
};

POMFI_AVX512 inline Groups LookUp(const unsigned char* b, unsigned live) {
    Groups r;
    const __m512i c0 = _mm512_loadu_si512(b), c1 = _mm512_loadu_si512(b + 64), c2 = _mm512_loadu_si512(b + 128);
    __m512i g[3];
    for (int j = 0; j < 3; ++j) {
        const __m512i idx = _mm512_load_si512(kPad.gather[j]);
        g[j] = _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(c0, idx, c1), kThirdRegister[j], idx, c2);
        r.starts[j] = _mm512_movepi8_mask(g[j]);
        g[j] = _mm512_and_si512(g[j], Splat(0x7F));
    }
    // The second and third characters are looked up lower-cased.
    for (int j = 1; j < 3; ++j)
        g[j] = _mm512_mask_add_epi8(g[j], _mm512_cmplt_epu8_mask(_mm512_sub_epi8(g[j], Splat('A')), Splat(26)), g[j],
                                    Splat(0x20));

    // Special codes by the table's hash, letters by their digit sums.
    const __m512i h = _mm512_and_si512(
        _mm512_add_epi8(_mm512_add_epi8(Look128(kDecode.hash0, g[0]), Look128(kDecode.hash1, g[1])),
                        Look128(kDecode.hash2, g[2])),
        Splat(63));
    const __mmask64 isCode = _mm512_cmpeq_epi8_mask(_mm512_permutexvar_epi8(h, _mm512_load_si512(kDecode.code0)), g[0]) &
                             _mm512_cmpeq_epi8_mask(_mm512_permutexvar_epi8(h, _mm512_load_si512(kDecode.code1)), g[1]) &
                             _mm512_cmpeq_epi8_mask(_mm512_permutexvar_epi8(h, _mm512_load_si512(kDecode.code2)), g[2]);
    const __m512i sum = _mm512_adds_epu8(_mm512_adds_epu8(Look128(kDecode.lead, g[0]), Look128(kDecode.times3, g[1])),
                                         Look128(kDecode.times1, g[2]));
    __m512i text = _mm512_permutexvar_epi8(sum, _mm512_load_si512(kDecode.letter));  // sum 255 reads entry 63, a zero
    const __mmask64 upper = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(g[0], Splat('A')), Splat(26));
    text = _mm512_mask_sub_epi8(text, upper & _mm512_test_epi8_mask(text, text), text, Splat(0x20));
    text = _mm512_mask_permutexvar_epi8(text, isCode, h, _mm512_load_si512(kDecode.text));

    r.carried = CarryTexts(text, _mm512_test_epi8_mask(text, text) & Below(live));
    return r;
}

// Writes the groups of a step (the first `count` of `live` unless a fold
// stops it sooner), the slot being `slot` before them.
template <bool LfBreaks>
POMFI_AVX512 inline ReadStep Write(const Groups& g, unsigned live, unsigned count, __m512i slot, char*& o) {
    ReadStep r;
    std::copy(std::begin(g.starts), std::end(g.starts), std::begin(r.starts));
    const std::uint64_t inUse = Below(live);
    // The text every group writes: its own, or the one before it.
    r.shown = _mm512_mask_blend_epi8(g.carried.none, g.carried.text, slot);

    // What may fold. A CR group right before an LF group always does. Any
    // other "x13x10" is spelled with single characters: "x13" as 'x' '1'
    // '3' or a CR group, then "x10" as 'x' '1' '0' or an LF group; those
    // stop the loop (the scalar code writes them). A match may start in
    // the last five groups and end past them: from the first 'x' or CR
    // there, the groups are read again with the next step, so that no
    // step starts inside a match.
    r.cr = Lanes(r.shown, '\r') & inUse;
    const std::uint64_t lf = Lanes(r.shown, '\n') & inUse;
    r.x = Lanes(r.shown, 'x') & inUse;
    const std::uint64_t x1 = r.x & (Lanes(r.shown, '1') >> 1);
    const std::uint64_t x13 = x1 & (Lanes(r.shown, '3') >> 2), x10 = x1 & (Lanes(r.shown, '0') >> 2);
    r.foldCR = r.cr & (lf >> 1);
    const std::uint64_t bad = (x13 & ((lf | x10) >> 3)) | (r.cr & (x10 >> 1));
    const std::uint64_t open = (r.x | r.cr) & ~Below(live >= 5 ? live - 5 : 0);
    // After these groups the fold holds what it has read of a match.
    r.hold = r.x | r.cr | (x1 << 1) | (x13 << 2);
    r.bad = bad != 0;
    const std::uint64_t stops = bad | (count < live ? open : 0);
    r.done = stops != 0 ? std::min(count, static_cast<unsigned>(__builtin_ctzll(stops))) : count;
    const std::uint64_t written = Below(r.done);

    const std::uint64_t foldLF = r.foldCR << 1;
    r.three = ((r.cr & ~r.foldCR) | (lf & ~foldLF)) & written;
    __m512i b0 = _mm512_maskz_mov_epi8(written, r.shown);
    if (LfBreaks) b0 = _mm512_mask_mov_epi8(b0, r.foldCR, _mm512_setzero_si512());
    r.nonEmpty = _mm512_test_epi8_mask(b0, b0);
    if (r.three == 0) {
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(r.nonEmpty, b0));
        o += std::popcount(r.nonEmpty);
    } else {
        r.nonEmpty &= ~r.three;
        b0 = _mm512_mask_mov_epi8(b0, r.three, Splat('x'));
        const __m512i b1 = _mm512_maskz_mov_epi8(r.three, Splat('1'));
        const __m512i b2 = _mm512_mask_mov_epi8(_mm512_maskz_mov_epi8(r.three & lf, Splat('0')), r.three & r.cr, Splat('3'));
        o = WriteThree(b0, b1, b2, r.done, o);
    }
    return r;
}

template <bool LfBreaks>
POMFI_AVX512 std::size_t Decode(const unsigned char* p, std::size_t n, char*& out, DecodeCarry& carry) {
    constexpr std::size_t kBuf = 8192, kMostChunk = 1024;  // padding makes at most six characters a byte
    alignas(64) unsigned char buf[kBuf + 256];
    unsigned char* rd = buf;  // [rd, wr): padded text not yet read
    unsigned char* wr = buf;
    std::size_t i = 0;          // bytes padded
    std::size_t bytesRead = 0;  // bytes whose padding starts before rd
    std::size_t chunk = 256;    // bytes to pad before reading; grows while the text keeps this loop
    bool padding = true;

    char* o = out;
    __m512i slot = Splat(carry.slot == kNone ? 0 : kTable[carry.slot].character);
    // The step with the last place to stop at, and what was before it.
    struct {
        std::uint64_t places = 0;
        ReadStep step;
        std::size_t bytesRead;
        char* out;
        __m512i slot;
    } last;

    Groups next;  // looked up ahead
    bool ahead = false;
    for (bool more = true; more;) {
        if (padding) {
            std::memmove(buf, rd, static_cast<std::size_t>(wr - rd));
            wr = buf + (wr - rd);
            rd = buf;
            const std::size_t end = std::min(n, i + chunk);
            chunk = std::min(2 * chunk, kMostChunk);
            // Each step's look-ups run ahead of the step before's squeezing.
            if (i < end && i + 64 <= n) {
                PadInput step = PadLook<LfBreaks>(p + i, i == 0, carry.prevCR);
                for (;;) {
                    _mm_prefetch(reinterpret_cast<const char*>(p + i) + 1024, _MM_HINT_T0);
                    const std::size_t after = i + step.take;
                    const bool more = !step.nonAscii && after < end && after + 64 <= n;
                    PadInput next;
                    if (more) next = PadLook<LfBreaks>(p + after, false, false);
                    PadWrite(step, wr);
                    i = after;
                    if (step.nonAscii) padding = false;
                    if (!more) break;
                    step = next;
                }
            }
            if (i + 64 > n) padding = false;
        }
        // Read in steps of 64 groups, writing 63: the last one only tells
        // whether the one before folds. Once padding is over, the groups
        // left are read and written to the end.
        for (;;) {
            const std::size_t have = static_cast<std::size_t>(wr - rd);
            if (padding && have < 192) break;
            const unsigned live = static_cast<unsigned>(std::min<std::size_t>(have / 3, 64));
            if (live == 0) {
                more = false;
                break;
            }
            char* const stepOut = o;
            const Groups groups = ahead ? next : LookUp(rd, live);
            // The next step's groups are looked up before this step is
            // written, as most steps write 63 groups: the two overlap.
            ahead = padding && have >= 3 * 63 + 192;
            if (ahead) next = LookUp(rd + 3 * 63, 64);
            const ReadStep r = Write<LfBreaks>(groups, live, padding ? 63 : live, slot, o);
            if (r.done != 63) ahead = false;

            // Places to stop at: before a group that starts at a byte and
            // does not follow a CR or 'x'.
            std::uint64_t starts = r.starts[0] & Below(live);
            if (live < 64) starts |= std::uint64_t{3 * live >= have || (rd[3 * live] & 0x80) != 0} << live;
            const std::uint64_t places = starts & Below(r.done + 1) & ~(r.hold << 1);
            if (places != 0) last = {places, r, bytesRead, stepOut, slot};
            const std::uint64_t written = Below(r.done);
            bytesRead += static_cast<std::size_t>(std::popcount(r.starts[0] & written) +
                                                  std::popcount(r.starts[1] & written) +
                                                  std::popcount(r.starts[2] & written));
            // The next step's loads and slot wait for this step's end only
            // through a branch (predicted: most steps write 63 groups), not
            // through its data.
            if (r.done == 63) [[likely]] {
                rd += 3 * 63;
                slot = _mm512_permutexvar_epi8(Splat(62), r.shown);
            } else {
                rd += 3 * r.done;
                if (r.done > 0) slot = _mm512_permutexvar_epi8(Splat(static_cast<int>(r.done - 1)), r.shown);
            }
            if (r.bad || !padding) {
                more = false;
                break;
            }
            // Sixty-three groups at bytes, nothing spelled out: the in-step
            // loop takes such text faster.
            if ((r.starts[0] & written) == written && r.three == 0) {
                more = false;
                break;
            }
        }
    }
    // The last place, worked out once; at none, or at the very start, nothing
    // is used.
    if (last.places == 0) return 0;
    const unsigned at = 63 - static_cast<unsigned>(__builtin_clzll(last.places));
    const std::uint64_t before = Below(at);
    const ReadStep& r = last.step;
    const std::size_t stopBytes = last.bytesRead + static_cast<std::size_t>(std::popcount(r.starts[0] & before) +
                                                                            std::popcount(r.starts[1] & before) +
                                                                            std::popcount(r.starts[2] & before));
    if (stopBytes > 0) {
        const __m512i stopSlot = at > 0 ? _mm512_permutexvar_epi8(Splat(static_cast<int>(at - 1)), r.shown) : last.slot;
        const unsigned char s = LaneByte(stopSlot, 0);
        out = last.out + std::popcount(r.nonEmpty & before) + 3 * std::popcount(r.three & before);
        carry.slot = s == 0 ? kNone : kTokenOfByte[s];
        carry.prevCR = p[stopBytes - 1] == '\r';
    }
    return stopBytes;
}

// The in-step loop while it goes, then the loop for any text until a step
// that the in-step loop could have taken, and so on.
template <bool LfBreaks>
POMFI_AVX512 std::size_t DecodeBoth(const unsigned char* p, std::size_t n, char*& out, DecodeCarry& carry) {
    std::size_t done = 0;
    for (;;) {
        std::size_t used = 0;
        if (!carry.prevCR) {  // (an LF at p[0] would follow a CR)
            used = DecodeInStep<LfBreaks>(p + done, n - done, out);
            if (used > 0) {
                done += used;
                carry.slot = LastGroupToken(p, done);
                carry.prevCR = false;
            }
        }
        const std::size_t any = Decode<LfBreaks>(p + done, n - done, out, carry);
        done += any;
        if (used == 0 && any == 0) return done;
    }
}

}  // namespace

POMFI_AVX512 std::size_t DecodeAvx512(const unsigned char* p, std::size_t n, char*& out, DecodeCarry& carry) {
    if (!kDecode.usable) return 0;
    return carry.lfBreaks ? DecodeBoth<true>(p, n, out, carry) : DecodeBoth<false>(p, n, out, carry);
}

}  // namespace pomfi::detail

#else

namespace pomfi::detail {
std::size_t DecodeAvx512(const unsigned char*, std::size_t, char*&, DecodeCarry&) { return 0; }
}  // namespace pomfi::detail

#endif
