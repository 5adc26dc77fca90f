// The vector kernels and the switch between them and the scalar code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pomfi.h"

namespace pomfi::detail {

// The kernel the hot loops use (set through UseKernel; never Auto).
extern Kernel g_kernel;

bool CpuHasAvx2();
bool CpuHasAvx512();

// Encodes, in the "Speak Pomfi" form, the longest prefix of p[0, n) made of
// letters and special characters other than CR and LF, in whole vector steps
// (a shorter tail is left over). Advances `out` and returns the bytes used,
// writing at most three bytes per byte used plus 64 bytes of overhang. With
// `lfBreaks` (LineBreaks::Lf) it takes an LF too and writes it as it is: the
// caller calls it only with no CR held, so the byte before p[0] is no CR and
// no LF it meets follows one. The AVX-512 kernel encodes with it too: a VBMI2
// loop (spread sixteen characters to three lanes each, then compress)
// measured slower than this one.
std::size_t EncodeSimpleAvx2(const unsigned char* p, std::size_t n, char*& out, bool lfBreaks);

// Decode, in the "Speak English" form, a prefix of p[0, n) that starts on a
// group boundary with nothing held by the line-break fold and is made of
// letter codes and special characters only; a CR may appear only directly
// before an LF, and no group may decode to 'x' (both take part in the fold).
// Whole vector steps only; they end on a group boundary and may read up to two
// bytes past what they use, never past n. They advance `out` (at most one
// byte per byte used plus 64 bytes of overhang) and return the bytes used.
// With `lfBreaks` (LineBreaks::Lf) a CR LF is written as LF alone, and so is
// an LF that does not follow a CR.
std::size_t DecodeSimpleAvx512(const unsigned char* p, std::size_t n, char*& out, bool lfBreaks);
std::size_t DecodeSimpleAvx2(const unsigned char* p, std::size_t n, char*& out, bool lfBreaks);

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
// letter bits clears exactly that run.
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
