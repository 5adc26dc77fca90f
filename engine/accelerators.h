// The vector accelerators behind the scalar coders, and the switch that picks them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
// (avail >= n), and may use up to three bytes past n to finish a character
// or a CR LF. It advances `out` by at most three bytes per byte used plus 64
// bytes of overhang, stops where a character starts, and updates `carry` when
// it used anything. It does what the scalar code would do or leaves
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

// A reading accelerator takes over the decoder's reading of padded text
// while the slot's text is one character that the fold passes on at once:
// it reads `groups` groups of three ASCII characters at `chars` and writes
// for each the text of its entry or, where it has none, the text written
// before it (`text` before the first; updated). It writes an 'x' only
// where the text after it is no '1' (so that no "x13x10" goes on from it),
// never as its last text, and stops before "x13" and "x10"; it may stop
// sooner (at 0 too), and returns the groups it wrote. It reads no character
// past the groups and writes up to 32 bytes past the text it writes.
using ReadFn = std::size_t (*)(const unsigned char* chars, std::size_t groups, char*& out, unsigned char& text);

// A padding accelerator writes the padded characters of a prefix of p[0, n)
// at `to` (advanced): each special character as its code, any other byte as
// itself. It stops at a byte >= 0x80 and, with LF line breaks, at an LF that
// follows no CR (`crBefore`: the byte before p[0] is a CR), may stop sooner
// (at 0 too), and returns the bytes it used. It writes up to 48 bytes past
// the characters it writes.
using PadFn = std::size_t (*)(const unsigned char* p, std::size_t n, bool crBefore, bool lfBreaks, unsigned char*& to);

// A UTF-8 accelerator returns a prefix of p[0, n) that is well-formed UTF-8
// and ends where a character starts (0 when it cannot tell).
using Utf8Fn = std::size_t (*)(const unsigned char* p, std::size_t n);

// What the finder of untranslatable text carries from one call of its
// accelerators to the next, and what they add to.
struct FindCarry {
    std::uint64_t run = 0;        // letters of the open m/p/f run before p[0] (to English);
                                  // modulo 3 when counting
    std::uint64_t count = 0;      // counting: places found
    std::uint64_t runs = 0;       // counting: of them, runs of letters
    std::uint64_t lineFeeds = 0;  // skipping: LFs in the bytes used
    std::size_t lineStart = 0;    // skipping: the offset just after the last of them
    bool wellFormed = false;      // counting: p[0, n) is known to be well-formed UTF-8
                                  // of whole characters, so it needs no check
};

// The finder's accelerators, for a text that starts a character at p[0]
// (and, to English, with the open run of letters in `carry.run`):
// - skipping returns the length of an ASCII prefix of p[0, n) that holds no
//   untranslatable character and no end of a run of letters whose length is
//   not a multiple of three; it counts the LFs in it and keeps the open run's
//   whole length;
// - counting returns the length of a prefix of p[0, n) that is well-formed
//   UTF-8 and ends where a character starts, and adds its places (the run
//   still open at its end is not one yet; `run` is kept modulo 3).
// Either may stop anywhere before those limits, at 0 too; the scalar finder
// reads on from there.
using FindFn = std::size_t (*)(const unsigned char* p, std::size_t n, bool toEnglish, FindCarry& carry);

// The accelerators of one kernel; the scalar kernel has none.
struct Accelerators {
    Kernel kernel;
    EncodeFn encode;
    DecodeFn decode;
    ReadFn readGroups;
    PadFn pad;
    Utf8Fn utf8;
    FindFn findSkip;
    FindFn findCount;
};

// The accelerators now selected (by UseKernel; at start the best the
// processor has). Coders read this once per call, never in their loops.
const Accelerators& ActiveAccelerators();

// The accelerators of kernel k, or nullptr when the processor lacks it (Auto:
// the best one it has).
const Accelerators* AcceleratorsFor(Kernel k);

// The token of the last group of a run of whole groups that ends before p[end]:
// a special character alone, or a letter code.
inline std::uint8_t LastGroupToken(const unsigned char* p, std::size_t end) {
    const std::uint8_t t = kTokenOfByte[p[end - 1]];
    if (t != kNone && t >= kFirstSpecial) return t;
    return TokenOfCode(p[end - 3], static_cast<unsigned char>(AsciiLower(p[end - 2])),
                       static_cast<unsigned char>(AsciiLower(p[end - 1])));
}

std::size_t EncodeAvx2(const unsigned char* p, std::size_t n, std::size_t avail, char*& out, EncodeCarry& carry);
// EncodeAvx2 on characters with a code only (the AVX-512 loop takes the others).
std::size_t EncodeAvx2Coded(const unsigned char* p, std::size_t n, std::size_t avail, char*& out, EncodeCarry& carry);
std::size_t EncodeAvx512(const unsigned char* p, std::size_t n, std::size_t avail, char*& out, EncodeCarry& carry);
std::size_t DecodeAvx2(const unsigned char* p, std::size_t n, char*& out, DecodeCarry& carry);
std::size_t ReadGroupsAvx2(const unsigned char* chars, std::size_t groups, char*& out, unsigned char& text);
std::size_t PadAvx2(const unsigned char* p, std::size_t n, bool crBefore, bool lfBreaks, unsigned char*& to);
std::size_t DecodeAvx512(const unsigned char* p, std::size_t n, char*& out, DecodeCarry& carry);
std::size_t Utf8PrefixAvx512(const unsigned char* p, std::size_t n);
std::size_t FindSkipAvx512(const unsigned char* p, std::size_t n, bool toEnglish, FindCarry& carry);
std::size_t FindCountAvx512(const unsigned char* p, std::size_t n, bool toEnglish, FindCarry& carry);
std::size_t FindSkipAvx2(const unsigned char* p, std::size_t n, bool toEnglish, FindCarry& carry);
std::size_t FindCountAvx2(const unsigned char* p, std::size_t n, bool toEnglish, FindCarry& carry);

// Of the CRs and LFs in 64 bytes, those a vector loop may write as they are:
// a CR right before an LF, and an LF right after a CR; with LF line breaks,
// every LF (one that follows no CR stands for CR LF). An LF at the first
// position never follows a CR: a CR at a group start holds the line-break fold,
// so no vector step starts until the fold is settled, and a CR inside a group
// puts the LF after it inside a group too.
inline std::uint64_t LineBreakBytes(std::uint64_t cr, std::uint64_t lf, bool lfBreaks) {
    return (cr & (lf >> 1)) | (lfBreaks ? lf : lf & (cr << 1));
}

// Bits 0, 3, 6, ..., 63: the positions of one phase of groups of three.
inline constexpr std::uint64_t kPhase0 = 0x9249249249249249u;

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
    const std::uint64_t runs = letters & ~(letters << 1);   // first bit of each run
    std::uint64_t starts = ~letters;
    for (int k = 0; k < 3; ++k) {
        const std::uint64_t phase = kPhase0 << k;
        const std::uint64_t inPhase = letters & ~(letters + (runs & phase));
        starts |= inPhase & phase;
    }
    return starts;
}

#if defined(__x86_64__)
// Where the CRs go when each lane of `lone` (an LF that follows no CR, with LF
// line breaks) is widened to CR LF; places past 63 drop out. Each lane is
// spread to two bits (CR, byte) and the CR bits kept only for `lone`;
// squeezing out the others leaves the CRs at their places. Example: lone =
// lanes 1 and 3 gives bits 1 and 4 (the first LF moves to lane 2, the byte at
// 2 to 3, the second LF to 5).
__attribute__((target("bmi2"))) inline std::uint64_t WidenedCRs(std::uint64_t lone) {
    constexpr std::uint64_t kEven = 0x5555555555555555u, kOdd = ~kEven;
    const std::uint64_t lo = _pdep_u64(lone & 0xFFFFFFFFu, kEven), hi = _pdep_u64(lone >> 32, kEven);
    const std::uint64_t crLo = _pext_u64(lo, lo | kOdd), crHi = _pext_u64(hi, hi | kOdd);
    const unsigned shift = 32 + static_cast<unsigned>(std::popcount(lone & 0xFFFFFFFFu));
    return crLo | (shift < 64 ? crHi << shift : 0);
}
#endif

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

// What an ASCII byte is to the finder of untranslatable text, one bit each
// (bytes from 0x80 up are characters of their own, never in the code table).
inline constexpr std::uint8_t kNoCode = 1;    // no code: untranslatable to Pomfi
inline constexpr std::uint8_t kNotPomfi = 2;  // neither special nor m/p/f: untranslatable to English
inline constexpr std::uint8_t kLetter = 4;    // m, p or f in either case: part of a code
inline constexpr std::uint8_t kLineFeed = 8;

// The classes of the 128 ASCII bytes, derived once from the code table.
extern const std::array<std::uint8_t, 128> kFinderClasses;

// The ends of the runs of letters in 64 bytes whose lengths are not
// multiples of three: bit e is set when byte e is the first byte after such a
// run. `letters` has bit k for byte k; `mod` (0-2) is the length, modulo 3,
// of a run that is open before byte 0 (it goes on at byte 0 if that is a
// letter). A run still open at byte 63 ends in a later step and is not among
// them.
//
// A run is whole groups when its end is in the phase (position mod 3) of its
// start. Adding the first bits of some runs to the letter bits clears those
// runs and sets the bit after each of them (the carry runs through the run;
// the other runs stay as they are): `(letters + f) & ~letters` are the ends of
// the runs that start at f. So for each phase, the runs that start in it end
// out of it when they are bad. The run at byte 0 is the open one, read from
// `mod` bytes earlier, in phase (3 - mod) mod 3: adding 1 gives its end, or
// byte 0 itself when it is no letter (then the open run ends there).
//
// Example, mod 0, bit 0 first:  letters  LLLL.LLL.L.
//   the run at 0 (phase 0)      end 4: out of phase 0, bad (4 letters)
//   phase 2 (2, 5, 8): run at 5 end 8: in phase, good
//   phase 0 (0, 3, 6, 9): run at 9  end 10: out of phase, bad (1 letter)
//   result                               ....E.....E
// The same letters with mod 2: the run at 0 is read from -2, in phase 1,
// and its end 4 is in phase 1: it is 6 letters long and not among the ends.
// With mod 1 and no letter at byte 0, byte 0 ends the open run: bit 0.
//
// The two parts on their own: the end of the open run (OpenRunEnd) and the
// ends of the runs that start in the step (InnerUnevenRunEnds, which needs no
// `mod`, so that a vector finder can take several steps at once).
inline std::uint64_t OpenRunEnd(std::uint64_t letters, unsigned mod) {
    const unsigned openPhase = (3 - mod) % 3;
    return (letters + 1) & ~letters & ~(kPhase0 << openPhase);
}

inline std::uint64_t InnerUnevenRunEnds(std::uint64_t letters) {
    const std::uint64_t firsts = letters & ~(letters << 1) & ~std::uint64_t{1};
    std::uint64_t ends = 0;
    for (unsigned k = 0; k < 3; ++k) {
        const std::uint64_t phase = kPhase0 << k;
        ends |= (letters + (firsts & phase)) & ~phase;
    }
    return ends & ~letters;
}

inline std::uint64_t UnevenRunEnds(std::uint64_t letters, unsigned mod) {
    return OpenRunEnd(letters, mod) | InnerUnevenRunEnds(letters);
}

// The length of the run open after 64 bytes with the letters `letters`, when
// `run` letters were open before byte 0. The letters from the top down to the
// highest non-letter: "...LLL" (bits 61-63) gives 3; all 64 letters give
// run + 64.
inline std::uint64_t OpenRunAfter(std::uint64_t letters, std::uint64_t run) {
    if (~letters == 0) return run + 64;
    return static_cast<std::uint64_t>(std::countl_zero(~letters));
}

// The same modulo 3, from `mod` modulo 3 (in 32 bits: 64 is 1 modulo 3).
inline unsigned OpenRunAfterMod3(std::uint64_t letters, unsigned mod) {
    const auto top = static_cast<unsigned>(std::countl_zero(~letters));
    return (top == 64 ? mod + 1 : top) % 3;
}

// UTF-8 checking by nibbles, after Lemire and Keiser ("Validating UTF-8 in
// less than one instruction per byte"), for the vector kernels: a byte's
// error classes against the byte before it are byte1High[high nibble of the
// byte before] & byte1Low[its low nibble] & byte2High[the byte's high
// nibble]; where the byte must continue a sequence begun two or three bytes
// earlier, the class 0x80 (two continuations) is expected there instead of
// no class at all.
struct alignas(16) Utf8Nibbles {
    std::uint8_t byte1High[16], byte1Low[16], byte2High[16];
};

inline constexpr Utf8Nibbles kUtf8 = [] {
    constexpr std::uint8_t kTooShort = 1 << 0, kTooLong = 1 << 1, kOverlong3 = 1 << 2, kTooLarge = 1 << 3,
                           kSurrogate = 1 << 4, kOverlong2 = 1 << 5, kTooLarge1000 = 1 << 6, kOverlong4 = 1 << 6,
                           kTwoConts = 1 << 7;
    constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;
    constexpr std::uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
    return Utf8Nibbles{
        // by the high nibble of the byte before
        {kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts, kTwoConts,
         kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
         kTooShort | kTooLarge | kTooLarge1000 | kOverlong4},
        // by its low nibble
        {kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge, kLarge,
         kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge},
        // by the high nibble of the byte itself
        {kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
         kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
         kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
         kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
         kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort, kTooShort},
    };
}();

// Where the character that starts before p[i] and runs past it ends (i when
// none does), the characters before p[i] being well-formed: a vector loop's
// last step may end inside a character, which it takes whole, but no byte
// after it (such a byte may be a continuation byte of its own, a character).
// Example: "\xE2\x82\xAC\x80" with i = 1 gives 3; the stray 0x80 stays.
inline std::size_t EndOfCharacter(const unsigned char* p, std::size_t i, std::size_t n) {
    std::size_t lead = i;
    while (lead > 0 && i - lead < 3 && (p[lead - 1] & 0xC0) == 0x80) --lead;
    if (lead == 0 || p[lead - 1] < 0xC0) return i;
    const unsigned char b = p[lead - 1];
    const std::size_t end = lead - 1 + (b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2);
    return end > i ? (end < n ? end : n) : i;
}

// The finder's 64-byte steps once the bytes are masks (bit k for byte k),
// shared by the accelerators of every instruction set.
struct FindSteps {
    std::uint64_t run;  // skipping: the open run's whole length
    unsigned mod;       // the open run's length modulo 3
    std::uint64_t count = 0, runs = 0, lineFeeds = 0;
    std::size_t lineStart = 0;

    explicit FindSteps(const FindCarry& carry)
        : run(carry.run), mod(static_cast<unsigned>(carry.run % 3)), lineFeeds(carry.lineFeeds), lineStart(carry.lineStart) {}

    // A step at offset i to skip: false (nothing changed) when it holds
    // anything other than ASCII (`high`), a place (`bad`) or the end of a run
    // that is not whole groups.
    template <bool ToEnglish>
    bool Skip(std::size_t i, std::uint64_t high, std::uint64_t bad, std::uint64_t letters, std::uint64_t lfs) {
        if ((high | bad) != 0) return false;
        if constexpr (ToEnglish) {
            if (UnevenRunEnds(letters, mod) != 0) return false;
            run = OpenRunAfter(letters, run);
            mod = OpenRunAfterMod3(letters, mod);
        }
        // No branch on whether the step holds an LF: in prose about every
        // third step does.
        lineFeeds += static_cast<std::uint64_t>(std::popcount(lfs));
        const std::size_t after = i + 64 - static_cast<std::size_t>(std::countl_zero(lfs));
        lineStart = lfs != 0 ? after : lineStart;
        return true;
    }

    // A step to count: `places` the characters that are places (ASCII ones
    // and the starts of the others), `letters` the m/p/f letters.
    template <bool ToEnglish>
    void Count(std::uint64_t places, std::uint64_t letters) {
        if constexpr (ToEnglish) {
            CountButInnerRuns(places, letters);
            AddUnevenRuns(static_cast<unsigned>(std::popcount(InnerUnevenRunEnds(letters))));
        } else {
            count += static_cast<std::uint64_t>(std::popcount(places));
        }
    }

    // Count but for the runs that start in the step, which the caller adds
    // (AddUnevenRuns) for several steps at once.
    void CountButInnerRuns(std::uint64_t places, std::uint64_t letters) {
        count += static_cast<std::uint64_t>(std::popcount(places));
        AddUnevenRuns(static_cast<unsigned>(std::popcount(OpenRunEnd(letters, mod))));
        mod = OpenRunAfterMod3(letters, mod);
    }

    void AddUnevenRuns(unsigned uneven) {
        runs += uneven;
        count += uneven;
    }

    void SkippedInto(FindCarry& carry) const {
        carry.run = run;
        carry.lineFeeds = lineFeeds;
        carry.lineStart = lineStart;
    }

    void CountedInto(FindCarry& carry) const {
        carry.run = mod;
        carry.count += count;
        carry.runs += runs;
    }
};

}  // namespace pomfi::detail
