// The line-break fold: both directions write their text through it, and it
// turns each "x13x10" into a line break, searching left to right without
// overlaps, as FoldLineBreaks does on a whole text, a character at a time.
#pragma once

#include <cstdint>
#include <cstring>

namespace pomfi::detail {

struct LineBreakFold {
    static constexpr char kPair[] = "x13x10";
    std::uint8_t held = 0;  // how many characters of "x13x10" the output ends with, held back

    bool Empty() const { return held == 0; }

    // Writes c to o (CR LF, or LF alone with `lfOnly`, for a completed
    // pair), holding back what may still turn into a pair; returns the new
    // end of the output. Writes at most six bytes.
    //
    // When c does not go on the held match, the held text is written except
    // its longest end that is again a start of "x13x10" (only "x" of "x13x",
    // and "x1" of "x13x1", are), and c is tried again. Example: held "x13x1"
    // and c = '3': "x13" is written, "x1" stays held and takes the '3'.
    char* Put(char c, char* o, bool lfOnly) {
        for (;;) {
            if (kPair[held] == c) {
                if (++held == 6) {
                    held = 0;
                    if (!lfOnly) *o++ = '\r';
                    *o++ = '\n';
                }
                return o;
            }
            if (held == 0) {
                *o++ = c;
                return o;
            }
            static constexpr std::uint8_t kBorder[6] = {0, 0, 0, 0, 1, 2};
            const std::uint8_t keep = kBorder[held];
            std::memcpy(o, kPair, held - keep);
            o += held - keep;
            held = keep;
        }
    }

    // Writes what is held (at the end of the text).
    char* Flush(char* o) {
        std::memcpy(o, kPair, held);
        o += held;
        held = 0;
        return o;
    }
};

}  // namespace pomfi::detail
