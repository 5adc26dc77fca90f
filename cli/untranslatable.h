// The line pomfi writes on standard error about what it could not translate.
#pragma once

#include <cstdint>
#include <string>

#include "pomfi.h"

namespace pomfi::cli {

// What the finder saw in a whole input.
struct UntranslatableSummary {
    std::uint64_t count = 0;  // places
    std::uint64_t runs = 0;   // of them, runs of letters (decoding only)
    Untranslatable first;
};

// The report, without the program's name: "3 characters have no code; the
// first is '#' (U+0023) at line 2, column 7", or when decoding "… are not
// Pomfi text …", with the runs of letters named after the characters.
std::string UntranslatableLine(bool decoding, const UntranslatableSummary& summary);

// How a place's character is named: "'é' (U+00E9)"; "U+0000" alone for a
// character that would not show or would upset a terminal; "the byte 0xFF"
// for a byte outside any well-formed sequence; "a run of 4 letters".
std::string Describe(const Untranslatable& place);

}  // namespace pomfi::cli
