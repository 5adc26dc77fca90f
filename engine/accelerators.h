// The vector accelerators behind the scalar coders, and the switch that picks them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pomfi.h"
#include "table.h"

namespace pomfi::detail {

bool CpuHasAvx2();
bool CpuHasAvx512();

// What the encoder's accelerator needs to know of the text before p[0].
struct EncodeCarry {
    unsigned char slot;  // the character whose code a character without one repeats (0: none yet)
    bool prevCR;         // the byte before p[0] is a CR
    bool lfBreaks;       // LineBreaks::Lf
};

// An encoder accelerator writes the "Speak Pomfi" form of a prefix of
// p[0, n) that starts a character, with nothing held (no CR waiting for its
// LF), and returns how many bytes it used; it may read up to `avail` bytes
// (avail >= n). It advances `out` by at most three bytes per byte used plus
// 64 bytes of overhang, stops where a character starts, and updates `carry`
// when it used anything. It does what the scalar code would do or leaves
// the bytes alone.
using EncodeFn = std::size_t (*)(const unsigned char* p, std::size_t n, std::size_t avail, char*& out,
                                 EncodeCarry& carry);

// What the decoder's accelerator needs to know of the text before p[0].
struct DecodeCarry {
    std::uint8_t slot;  // token of the repeated text (kNone: none yet)
    bool prevCR;        // the byte before p[0] is a CR
    bool lfBreaks;      // LineBreaks::Lf
};

// A decoder accelerator writes the "Speak English" form of a prefix of
// p[0, n) that starts on a group boundary with nothing held by the
// line-break fold, and returns how many bytes it used; it stops on a group
// boundary where nothing is held by the fold either, and updates `carry`
// when it used anything. It may read up to two bytes past what it uses,
// never past n, and advances `out` by at most three bytes per byte used plus
// 64 bytes of overhang.
using DecodeFn = std::size_t (*)(const unsigned char* p, std::size_t n, char*& out, DecodeCarry& carry);

// A UTF-8 accelerator returns a prefix of p[0, n) that is well-formed UTF-8
// and ends where a character starts (0 when it cannot tell).
using Utf8Fn = std::size_t (*)(const unsigned char* p, std::size_t n);

// The accelerators of one kernel; the scalar kernel has none.
struct Accelerators {
    Kernel kernel;
    EncodeFn encode;
    DecodeFn decode;
    Utf8Fn utf8;
};

// The accelerators now selected (by UseKernel; at start the best the
// processor has). Coders read this once per call, never in their loops.
const Accelerators& ActiveAccelerators();

// The accelerators of kernel k, or nullptr when the processor lacks it (Auto:
// the best one it has).
const Accelerators* AcceleratorsFor(Kernel k);

// The token of the last group of a run of whole groups that ends at p[end]:
// a special character alone, or a letter code.
inline std::uint8_t LastGroupToken(const unsigned char* p, std::size_t end) {
    const std::uint8_t t = kTokenOfByte[p[end - 1]];
    if (t != kNone && t >= kFirstSpecial) return t;
    return TokenOfCode(p[end - 3], static_cast<unsigned char>(AsciiLower(p[end - 2])),
                       static_cast<unsigned char>(AsciiLower(p[end - 1])));
}

std::size_t EncodeAvx2(const unsigned char* p, std::size_t n, std::size_t avail, char*& out, EncodeCarry& carry);
std::size_t EncodeAvx512(const unsigned char* p, std::size_t n, std::size_t avail, char*& out, EncodeCarry& carry);
std::size_t DecodeAvx2(const unsigned char* p, std::size_t n, char*& out, DecodeCarry& carry);
std::size_t DecodeAvx512(const unsigned char* p, std::size_t n, char*& out, DecodeCarry& carry);
std::size_t Utf8PrefixAvx512(const unsigned char* p, std::size_t n);

// Of the CRs and LFs in 64 bytes, those a vector loop may write as they are:
// a CR right before an LF, and an LF right after a CR; with LF line breaks,
// every LF (one that follows no CR stands for CR LF). An LF at the first
// position never follows a CR: a CR at a group start holds the line-break fold,
// so no vector step starts until the fold is settled, and a CR inside a group
// puts the LF after it inside a group too.
inline std::uint64_t LineBreakBytes(std::uint64_t cr, std::uint64_t lf, bool lfBreaks) {
    return (cr & (lf >> 1)) | (lfBreaks ? lf : lf & (cr << 1));
}

// Where the groups start in 64 bytes that start on a group boundary, if every
// byte that is not a letter is a group of its own and each run of letters is
// read in threes from its first byte. A run's phase (its first position mod 3)
// picks which of its positions start groups; adding a run's first bit to the
// letter bits clears exactly that run (the carry runs through it), so
// `letters & ~(letters + first)` is the run itself.
//
// Example, letters at 1-4 and 6-8 (bit 0 first):  .LLLL.LLL
//   runs (first bits)                              .L....L..
//   phase 1 (positions 1, 4, 7, ...): the run at 1 -> starts 1, 4
//   phase 0 (positions 0, 3, 6, ...): the run at 6 -> start 6
//   with the non-letters 0 and 5:                  SS..SSS..
inline std::uint64_t GroupStarts(std::uint64_t letters) {
    constexpr std::uint64_t kPhase0 = 0x9249249249249249u;  // positions 0, 3, ..., 63
    const std::uint64_t runs = letters & ~(letters << 1);   // first bit of each run
    std::uint64_t starts = ~letters;
    for (int k = 0; k < 3; ++k) {
        const std::uint64_t phase = kPhase0 << k;
        const std::uint64_t inPhase = letters & ~(letters + (runs & phase));
        starts |= inPhase & phase;
    }
    return starts;
}

// The bits of `s` in runs that directly follow a bit of `seeds`: a run's
// first bit, added to s, carries through the run and clears it.
// Example (bit 0 first): s = ..SSS.SS, seeds = .X...... gives ..SSS...
// (the run at 6 follows bit 5, which is no seed).
inline std::uint64_t RunsAfter(std::uint64_t s, std::uint64_t seeds) {
    const std::uint64_t firsts = (seeds << 1) & s;
    return s & ~(s + firsts);
}

// A 64-byte step of a vector decoder, worked out from masks of its bytes: the
// letters, the letters where a group starting there is no letter code, the
// other bytes that decode to themselves, and the CRs. Steps follow each other
// 64 bytes apart, so that no step's loads wait for the step before; `skip`
// (0 to 2) is how many of the step's first bytes end a group that started in
// the step before.
struct DecodeStep {
    std::uint64_t written;  // positions whose values are written, in order
    unsigned skip;          // the next step's skip (when not stopped)
    bool stopped;           // a group at `stop` needs the scalar code
    std::size_t stop;
};

template <bool LfBreaks>
inline DecodeStep PlanDecodeStep(std::uint64_t letters, std::uint64_t noLetter, std::uint64_t ownText, std::uint64_t cr,
                                 unsigned skip) {
    const std::uint64_t inGroup = (std::uint64_t{1} << skip) - 1;
    const std::uint64_t starts = GroupStarts(letters & ~inGroup) & ~inGroup;
    const std::uint64_t bad = starts & (noLetter | (~letters & ~ownText));
    DecodeStep step{starts, 0, false, 0};
    if (bad != 0) [[unlikely]] {
        step.written = starts & ((bad & -bad) - 1);
        step.stopped = true;
        step.stop = static_cast<std::size_t>(__builtin_ctzll(bad));
    }
    if (LfBreaks) step.written &= ~cr;  // with LF line breaks the CR of a CR LF goes
    // A letter code starting at position 62 or 63 ends one or two bytes into
    // the next step.
    step.skip = static_cast<unsigned>((starts & letters) >> 62);
    return step;
}

}  // namespace pomfi::detail
