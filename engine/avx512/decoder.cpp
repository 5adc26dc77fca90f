// The decoder's accelerator with AVX-512 (VBMI, VBMI2): sixty-four bytes a
// step of any ASCII text, in step or out of step.
//
// Padding turns each special character into its three-character code and
// leaves every other character one character long; the groups are every
// three characters of the padded text. So a character that is not special
// starts a group when the number of such characters before it is a multiple
// of three (its phase is 0), and each special character holds exactly one
// group start: at its first code character in phase 0, else at its third
// (phase 1) or second (phase 2). Every lane works out the three characters
// of the group that starts in it, looks it up, and the slot is carried
// across groups without an entry by a doubling fill. A step ends where a
// group starts at a byte (phase 0), so the next one starts in step again.
//
// Example: the bytes "x10mmp" pad to "x" "xx1" "###" "m" "m" "p", read as
// [x x x] [1 # #] [# m m] [p ..]. The plain bytes x m m p are lanes 0, 3, 4,
// 5; PDEP of every third bit (ranks 0, 3, ...) into that mask gives lanes 0
// and 5, the plain group starts. The specials 1 and 0 (lanes 1, 2) follow
// the plain byte of rank 0, so they are in phase 1: RunsAfter(specials,
// lane 0) marks both, and their groups start at their third code
// characters. A group is made from its lane's code characters and those of
// the next two lanes: lane 1 gives [1 # #] from "xx1" and "###".
//
// In front of this loop runs the in-step loop for clean Pomfi text (every
// group at a byte), which is about twice as fast; the two take turns.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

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
    std::uint8_t firstLower[128];  // `first` lower-cased (the code characters already are)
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
        t.firstLower[b] = static_cast<std::uint8_t>(AsciiLower(t.first[b]));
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

constexpr std::uint64_t kPhase0 = 0x9249249249249249u;  // every third bit from bit 0

inline std::uint64_t Below(unsigned lane) { return lane >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << lane) - 1; }

// The highest lane of `m` at or below `lane` (m has lane 0).
inline unsigned HighestAtOrBelow(std::uint64_t m, unsigned lane) {
    return 63 - static_cast<unsigned>(__builtin_clzll((m & Below(lane + 1)) | 1));
}

POMFI_AVX512 inline __m512i Splat(int c) { return _mm512_set1_epi8(static_cast<char>(c)); }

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

// The loop for any ASCII text.
template <bool LfBreaks>
POMFI_AVX512 std::size_t Decode(const unsigned char* p, std::size_t n, char*& out, DecodeCarry& carry) {
    std::size_t i = 0;
    char* o = out;
    // The slot as the character its token stands for (CR and LF for the
    // line-break codes), 0 for none.
    __m512i slot = Splat(carry.slot == kNone ? 0 : kTable[carry.slot].character);
    __m512i before = Splat(carry.prevCR ? '\r' : 0);
    while (i + 66 <= n) {
        _mm_prefetch(reinterpret_cast<const char*>(p + i) + 1024, _MM_HINT_T0);
        const __m512i v0 = _mm512_loadu_si512(p + i);
        const __m512i v1 = _mm512_loadu_si512(p + i + 1);
        const __m512i v2 = _mm512_loadu_si512(p + i + 2);

        // A group reads at most the two bytes after its lane; multi-byte
        // characters are left to the scalar code.
        const std::uint64_t nonAscii = _mm512_movepi8_mask(_mm512_or_si512(_mm512_or_si512(v0, v1), v2));

        const __m512i first = Look128(kDecode.first, v0), second = Look128(kDecode.second, v0);
        const __m512i third = Look128(kDecode.third, v0);
        // The next two lanes' characters only ever stand second or third in
        // a group, which is compared lower-cased.
        const __m512i first1 = Look128(kDecode.firstLower, v1), second1 = Look128(kDecode.second, v1);
        const __m512i first2 = Look128(kDecode.firstLower, v2);
        const std::uint64_t special = _mm512_test_epi8_mask(second, second);
        const std::uint64_t plain = ~special;
        // The second padded character from the next lane on.
        const __m512i after1 = _mm512_mask_blend_epi8(_mm512_test_epi8_mask(second1, second1), first2, second1);

        std::uint64_t loneLF = 0;  // with LF line breaks: an LF that pads to "x13x10"
        if (LfBreaks)
            loneLF = _mm512_cmpeq_epi8_mask(v0, Splat('\n')) & ~_mm512_cmpeq_epi8_mask(After(before, v0, 1), Splat('\r'));

        // Phases: every third plain byte starts a group; a special
        // character's phase follows from the plain byte before it.
        const std::uint64_t plain0 = _pdep_u64(kPhase0, plain), plain1 = _pdep_u64(kPhase0 << 1, plain);
        const std::uint64_t plain2 = _pdep_u64(kPhase0 << 2, plain);
        const std::uint64_t leading = special & ~(special + (special & 1));  // specials before any plain byte
        const std::uint64_t special0 = RunsAfter(special, plain2) | leading;
        const std::uint64_t special1 = RunsAfter(special, plain0);  // group starts at the third code character
        const std::uint64_t special2 = RunsAfter(special, plain1);  // group starts at the second
        const std::uint64_t groups = plain0 | special;
        const std::uint64_t inStep = plain0 | special0;  // lanes where a group starts at the byte

        // The group of each lane.
        const __m512i g0 = _mm512_mask_blend_epi8(special2, _mm512_mask_blend_epi8(special1, first, third), second);
        const __m512i g1 = _mm512_mask_blend_epi8(special0, _mm512_mask_blend_epi8(special2, first1, third), second);
        const __m512i g2 = _mm512_mask_blend_epi8(special0, _mm512_mask_blend_epi8(special2, after1, first1), third);
        const __m512i h = _mm512_and_si512(
            _mm512_add_epi8(_mm512_add_epi8(Look128(kDecode.hash0, g0), Look128(kDecode.hash1, g1)),
                            Look128(kDecode.hash2, g2)),
            Splat(63));
        const __mmask64 isCode =
            _mm512_cmpeq_epi8_mask(_mm512_permutexvar_epi8(h, _mm512_load_si512(kDecode.code0)), g0) &
            _mm512_cmpeq_epi8_mask(_mm512_permutexvar_epi8(h, _mm512_load_si512(kDecode.code1)), g1) &
            _mm512_cmpeq_epi8_mask(_mm512_permutexvar_epi8(h, _mm512_load_si512(kDecode.code2)), g2);
        const __m512i sum = _mm512_adds_epu8(_mm512_adds_epu8(Look128(kDecode.lead, g0), Look128(kDecode.times3, g1)),
                                             Look128(kDecode.times1, g2));
        __m512i text = _mm512_permutexvar_epi8(sum, _mm512_load_si512(kDecode.letter));  // sum 255 reads entry 63, a zero
        const __mmask64 upper = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(g0, Splat('A')), Splat(26));
        text = _mm512_mask_sub_epi8(text, upper & _mm512_test_epi8_mask(text, text), text, Splat(0x20));
        text = _mm512_mask_permutexvar_epi8(text, isCode, h, _mm512_load_si512(kDecode.text));
        // A lone LF in step pads to the groups "x13" and "x10", which fold
        // into one line break; out of step, to two groups without an entry.
        const std::uint64_t lone0 = loneLF & special0, loneTwice = loneLF & ~special0;
        text = _mm512_mask_mov_epi8(text, loneLF, _mm512_setzero_si512());
        text = _mm512_mask_mov_epi8(text, lone0, Splat('\n'));
        text = _mm512_maskz_mov_epi8(groups, text);

        // The text every group writes: its own, or the one before it.
        const std::uint64_t found = _mm512_test_epi8_mask(text, text);
        __m512i shown = FillUp(text, found);
        shown = _mm512_mask_blend_epi8(_mm512_test_epi8_mask(shown, shown), slot, shown);

        // The groups in order, and what folds: a CR group and an LF group
        // next to each other write one line break.
        const __m512i shownC = _mm512_maskz_compress_epi8(groups, shown);
        const std::uint64_t twiceC = _pext_u64(loneTwice, groups), lone0C = _pext_u64(lone0, groups);
        const std::uint64_t single = ~twiceC & ~lone0C;
        const std::uint64_t crC = _mm512_cmpeq_epi8_mask(shownC, Splat('\r'));
        const std::uint64_t lfC = _mm512_cmpeq_epi8_mask(shownC, Splat('\n'));
        const std::uint64_t xC = _mm512_cmpeq_epi8_mask(shownC, Splat('x'));
        const std::uint64_t oneC = _mm512_cmpeq_epi8_mask(shownC, Splat('1'));
        const std::uint64_t foldCR = crC & single & ((lfC & single) >> 1);
        const std::uint64_t foldLF = foldCR << 1;
        // Left to the scalar code: an 'x' before a '1' (they may spell
        // "x13x10"), a line-break code or 'x' written twice, and, below,
        // a CR or 'x' as the last group written.
        const std::uint64_t badC = (xC & (oneC >> 1)) | (twiceC & (crC | lfC | xC));

        unsigned lim = std::popcount(plain) % 3 == 0 ? 64 : HighestAtOrBelow(inStep, 63);
        unsigned badLane = nonAscii != 0 ? static_cast<unsigned>(__builtin_ctzll(nonAscii)) : 64;
        if (badC != 0) {
            const unsigned lane = static_cast<unsigned>(__builtin_ctzll(_pdep_u64(badC & -badC, groups)));
            badLane = lane < badLane ? lane : badLane;
        }
        unsigned done = 0;  // groups written
        for (;;) {
            if (badLane < lim) lim = HighestAtOrBelow(inStep, badLane);
            done = static_cast<unsigned>(std::popcount(groups & Below(lim)));
            if (done == 0) break;
            const std::uint64_t lastBit = std::uint64_t{1} << (done - 1);
            if (!((crC | xC) & lastBit)) break;
            badLane = static_cast<unsigned>(__builtin_ctzll(_pdep_u64(lastBit, groups)));
        }
        const bool stopped = badLane < 64 || nonAscii != 0;

        if (done > 0) {
            const std::uint64_t live = Below(done);
            const std::uint64_t three = ((crC & ~foldCR) | (lfC & ~foldLF)) & single & live;
            __m512i b0 = _mm512_maskz_mov_epi8(live, shownC);
            if (!LfBreaks) {
                b0 = _mm512_mask_mov_epi8(b0, foldCR & live, Splat('\r'));
            } else {
                b0 = _mm512_mask_mov_epi8(b0, foldCR & live, _mm512_setzero_si512());
            }
            if ((three | (twiceC & live)) == 0) {
                const __mmask64 keep = _mm512_test_epi8_mask(b0, b0);
                _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, b0));
                o += std::popcount(keep);
            } else if (three == 0) {
                o = WriteTwo(b0, _mm512_maskz_mov_epi8(twiceC & live, shownC), done, o);
            } else {
                b0 = _mm512_mask_mov_epi8(b0, three, Splat('x'));
                __m512i b1 = _mm512_maskz_mov_epi8(twiceC & live, shownC);
                b1 = _mm512_mask_mov_epi8(b1, three, Splat('1'));
                const __m512i b2 = _mm512_mask_mov_epi8(_mm512_maskz_mov_epi8(three & lfC, Splat('0')), three & crC,
                                                        Splat('3'));
                o = WriteThree(b0, b1, b2, done, o);
            }
            slot = _mm512_permutexvar_epi8(Splat(static_cast<int>(done - 1)), shownC);
        }
        if (lim == 0) break;
        before = Splat(LaneByte(v0, lim - 1));
        i += lim;
        if (stopped) break;
        // A whole step in step, with nothing spelled out: the in-step loop
        // takes such text faster.
        if (lim == 64 && groups == inStep && loneTwice == 0 && (((crC & ~foldCR) | (lfC & ~foldLF)) & single) == 0) break;
    }
    if (i > 0) {
        const unsigned char s = LaneByte(slot, 0);
        carry.slot = s == 0 ? kNone : kTokenOfByte[s];
        carry.prevCR = p[i - 1] == '\r';
    }
    out = o;
    return i;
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
