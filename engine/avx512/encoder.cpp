// The encoder's accelerator with AVX-512 (VBMI, VBMI2): sixty-four input
// bytes a step, any text. Every character gets the byte whose code it writes
// (its own when it has a code, else the one before it, carried across the
// step by a doubling fill); each character writes zero to three bytes, spread
// to three slots a character and squeezed together with one compress per
// sixteen characters. UTF-8 is checked in the same step.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "accelerators.h"
#include "table.h"

#if defined(__x86_64__)

#include "avx512/common.h"
#include "avx512/utf8.h"

namespace pomfi::detail {
namespace {

using namespace avx512;

// A key says what one character writes: the ASCII byte whose code it
// repeats (its own or an earlier one), with three exceptions that depend on
// the neighbours: a CR right before an LF and an LF right after a CR write
// the line break, and kX10 is an LF code written as the text "x10" (an LF
// that folds with no CR, or a character without a code after one). Key 0
// writes nothing: the second to fourth bytes of a UTF-8 character.
constexpr std::uint8_t kX10 = 0x01;

struct alignas(64) EncodeTables {
    std::uint8_t coded[128];        // the byte itself when it has a code, else 0
    std::uint8_t out[2][3][128];    // [LineBreaks::Lf][slot][key]: the bytes a key writes, 0 past its end
    bool usable;
};

EncodeTables MakeEncodeTables() {
    EncodeTables t{};
    t.usable = kTokenOfByte[kX10] == kNone;
    for (int b = 0; b < 128; ++b) {
        const std::uint8_t tok = kTokenOfByte[b];
        if (tok == kNone) continue;
        t.coded[b] = static_cast<std::uint8_t>(b);
        t.usable = t.usable && b != 0;
        for (int lf = 0; lf < 2; ++lf) {
            std::uint8_t bytes[3] = {};
            if (tok < kFirstSpecial) {
                for (int k = 0; k < 3; ++k) bytes[k] = static_cast<std::uint8_t>(kTable[tok].code[k]);
            } else if (tok == kCR) {
                bytes[0] = lf ? 0 : '\r';  // the CR of a CR LF: with LF line breaks only the LF is written
            } else {
                bytes[0] = static_cast<std::uint8_t>(b);  // LF here is the LF of a line break
            }
            for (int k = 0; k < 3; ++k) t.out[lf][k][b] = bytes[k];
        }
    }
    for (int lf = 0; lf < 2; ++lf)
        for (int k = 0; k < 3; ++k) t.out[lf][k][kX10] = static_cast<std::uint8_t>(kTable[kLF].code[k]);

    return t;
}

const EncodeTables kEncode = MakeEncodeTables();

// The loop for any text.
POMFI_AVX512 std::size_t EncodeAny(const unsigned char* p, std::size_t n, std::size_t avail, char*& out,
                                   EncodeCarry& carry) {
    if (carry.slot == '\r' || carry.slot == 0) return 0;
    const int lf = carry.lfBreaks ? 1 : 0;
    const __m512i zero = _mm512_setzero_si512();
    __m512i slot = _mm512_set1_epi8(static_cast<char>(carry.slot));
    __m512i before = _mm512_set1_epi8(carry.prevCR ? '\r' : 0);  // lane 63: the byte before p[0] as far as CR goes
    const __m512i out0 = _mm512_load_si512(kEncode.out[lf][0]), out0b = _mm512_load_si512(kEncode.out[lf][0] + 64);
    const __m512i out1 = _mm512_load_si512(kEncode.out[lf][1]), out1b = _mm512_load_si512(kEncode.out[lf][1] + 64);
    const __m512i out2 = _mm512_load_si512(kEncode.out[lf][2]), out2b = _mm512_load_si512(kEncode.out[lf][2] + 64);

    std::size_t i = 0;
    char* o = out;
    bool first = true;
    while (i + 64 <= n && i + 67 <= avail) {
        _mm_prefetch(reinterpret_cast<const char*>(p + i) + 1024, _MM_HINT_T0);
        const __m512i v = _mm512_loadu_si512(p + i);
        const __m512i next = _mm512_loadu_si512(p + i + 1);
        const __m512i ahead = _mm512_loadu_si512(p + i + 3);

        // UTF-8: the step's characters and the bytes they reach are checked,
        // positions 3 to 66 here; 0 to 2 were checked by the step before, or
        // at the first step below, where p[i] starts a character. An error
        // at position e lies in a character that starts at e - 3 or later.
        unsigned suspect = 64;  // the characters from here on may be malformed
        if (_mm512_movepi8_mask(_mm512_or_si512(v, ahead)) != 0) {
            const __mmask64 e = Utf8Errors(ahead, _mm512_loadu_si512(p + i + 2), next, v);
            if (e != 0) suspect = static_cast<unsigned>(__builtin_ctzll(e));
            if (first && Utf8ErrorsAtStart(v) != 0) suspect = 0;
        }
        first = false;

        const __mmask64 ascii = ~_mm512_movepi8_mask(v);
        const __m512i coded = _mm512_maskz_permutex2var_epi8(ascii, _mm512_load_si512(kEncode.coded), v,
                                                             _mm512_load_si512(kEncode.coded + 64));
        const __mmask64 hasCode = _mm512_test_epi8_mask(coded, coded);
        const __mmask64 starts = ~_mm512_cmpeq_epi8_mask(_mm512_and_si512(v, _mm512_set1_epi8(static_cast<char>(0xC0))),
                                                         _mm512_set1_epi8(static_cast<char>(0x80)));
        // The byte whose code each character writes; before the step's
        // first byte with a code, the one carried in.
        __m512i eff = FillUp(coded, hasCode);
        eff = _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(eff, zero), eff, slot);

        const __mmask64 crByte = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r'));
        const __mmask64 lfByte = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
        const __mmask64 afterCR = _mm512_cmpeq_epi8_mask(After(before, v, 1), _mm512_set1_epi8('\r'));
        const __mmask64 beforeLF = _mm512_cmpeq_epi8_mask(next, _mm512_set1_epi8('\n'));
        const __mmask64 crEff = _mm512_mask_cmpeq_epi8_mask(starts, eff, _mm512_set1_epi8('\r'));
        const __mmask64 lfEff = _mm512_mask_cmpeq_epi8_mask(starts, eff, _mm512_set1_epi8('\n'));
        // Left to the scalar code: a CR code that is not the CR of a CR LF
        // (it may fold with an LF further on), and what may be malformed.
        std::uint64_t bad = crEff & ~(crByte & beforeLF);
        if (suspect < 64) bad |= ~std::uint64_t{0} << suspect;
        // Characters taken whole: up to the first bad one, or the one that
        // the bad position falls in; and none that runs into the next step.
        // A character that runs into the next step is written here, with
        // the key at its first byte; the next step skips its other bytes
        // (they are no character starts there), and its CR LF halves, too,
        // may fall into two steps. Where the loop stops, neither may be cut.
        unsigned whole = 64;
        if (bad != 0) {
            const unsigned stop = static_cast<unsigned>(__builtin_ctzll(bad));
            const std::uint64_t startsUpTo = starts & ((std::uint64_t{2} << stop) - 1);
            // None: at the first step, p[i] itself; later, the step's first
            // bytes end a character written before, and continuation bytes
            // after them may be characters of their own: the end below
            // takes that character's bytes only.
            whole = startsUpTo != 0 ? 63 - static_cast<unsigned>(__builtin_clzll(startsUpTo)) : 0;
            // A CR LF is taken whole: its CR wrote the line break's first
            // half (or nothing) on the word that its LF follows.
            if (whole > 0 && (crByte >> (whole - 1) & 1)) --whole;
        }
        const std::uint64_t taken = whole >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << whole) - 1;

        const __mmask64 x10 = (lfEff & ~lfByte) | (lf ? 0 : lfByte & ~afterCR);
        __m512i key = _mm512_maskz_mov_epi8(starts & taken, eff);
        key = _mm512_mask_mov_epi8(key, x10 & taken, _mm512_set1_epi8(kX10));
        const __m512i o0 = _mm512_permutex2var_epi8(out0, key, out0b);
        const __m512i o1 = _mm512_permutex2var_epi8(out1, key, out1b);
        const __m512i o2 = _mm512_permutex2var_epi8(out2, key, out2b);
        o = WriteThree(o0, o1, o2, whole, o);
        if (whole == 64) [[likely]] {
            // The next step's loads wait for no result of this one.
            slot = _mm512_permutexvar_epi8(_mm512_set1_epi8(63), eff);
            before = v;
            i += 64;
            // A step of letters and special characters only: the AVX2 loop
            // takes such text with fewer steps.
            if ((hasCode & ~crByte & ~lfByte) == ~std::uint64_t{0}) break;
            continue;
        }
        if (whole == 0) break;
        const __m512i last = _mm512_set1_epi8(static_cast<char>(whole - 1));
        slot = _mm512_permutexvar_epi8(last, eff);
        before = _mm512_permutexvar_epi8(_mm512_set1_epi8(63), _mm512_permutexvar_epi8(last, v));
        i += whole;
        if (bad != 0) break;
    }
    if (i > 0) {
        carry.slot = static_cast<unsigned char>(_mm_cvtsi128_si32(_mm512_castsi512_si128(slot)));
        // The rest of a character written by the last step (checked there).
        i = EndOfCharacter(p, i, avail);
        // The LF of a CR LF whose CR the last step wrote (a CR there is
        // always followed by an LF, or the step would have stopped before it).
        if (p[i - 1] == '\r' && carry.slot == '\r') {
            *o++ = '\n';
            carry.slot = '\n';
            ++i;
        }
        carry.prevCR = p[i - 1] == '\r';
    }
    out = o;
    return i;
}

}  // namespace

// Runs of letters and special characters go to the AVX2 loop, which
// spreads them with fewer steps; from where it stops, the loop for any text
// until a step of such characters only, and so on.
POMFI_AVX512 std::size_t EncodeAvx512(const unsigned char* p, std::size_t n, std::size_t avail, char*& out,
                                      EncodeCarry& carry) {
    if (!kEncode.usable) return 0;
    std::size_t done = 0;
    for (;;) {
        const std::size_t used = EncodeAvx2Coded(p + done, n - done, avail - done, out, carry);
        done += used;
        if (used > 0) carry.prevCR = false;
        if (done >= n) return done;  // (it may finish a CR LF one byte past n)
        const std::size_t any = EncodeAny(p + done, n - done, avail - done, out, carry);
        done += any;  // (may end up to three bytes past n, finishing a character or a CR LF)
        if ((used == 0 && any == 0) || done >= n) return done;
    }
}

}  // namespace pomfi::detail

#else

namespace pomfi::detail {
std::size_t EncodeAvx512(const unsigned char*, std::size_t, std::size_t, char*&, EncodeCarry&) { return 0; }
}  // namespace pomfi::detail

#endif
