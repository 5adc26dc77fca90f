/*
 * Builds the one standard-error report about untranslatable places. UntranslatableLine phrases the
 * character and run counts for encoding or decoding, then appends Describe of the first place with
 * its line and column. Describe names a letter run by its length, a stray byte in hex, and any
 * other character by its U+ number, quoting the character only where it would show.
 */
#include "untranslatable.h"

#include <cstdio>

namespace pomfi::cli {
namespace {

// Picks the singular only for exactly 1, so 0 reads "0 letters".
std::string Plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Characters shown only by their number: controls, line and paragraph
// separators, and the invisible format characters that reorder or hide text.
bool ShownByNumberOnly(char32_t c) {
    // Surrogates and values above 0x10FFFF land here too, so Utf8 is never handed a code point it
    // cannot encode.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFFF9 && c <= 0xFFFB) || c > 0x10FFFF;
}

// Encodes one code point in one to four bytes by its range; for example, U+00E9 gives 0xC3, then
// 0x80 | 0x29 = 0xA9.
std::string Utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

}  // namespace

std::string Describe(const Untranslatable& place) {
    // Holds "the byte 0xFF" or "U+" with up to eight hex digits, plus the terminator.
    char number[24];
    if (place.kind == Untranslatable::Kind::LetterRun) return "a run of " + Plural(place.length, "letter", "letters");
    if (place.badByte) {
        std::snprintf(number, sizeof number, "the byte 0x%02X", static_cast<unsigned>(place.character));
        return number;
    }
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(place.character));
    if (ShownByNumberOnly(place.character)) return number;
    std::string named(1, '\'');
    named += Utf8(place.character);
    named += "' (";
    named += number;
    named += ')';
    return named;
}

std::string UntranslatableLine(bool decoding, const UntranslatableSummary& summary) {
    std::string line;
    // Runs are counted among the places, so they are taken out to leave the single characters.
    const std::uint64_t characters = summary.count - summary.runs;
    if (!decoding) {
        line = Plural(characters, "character has", "characters have") + " no code";
    } else {
        if (characters > 0) line = Plural(characters, "character is", "characters are") + " not Pomfi text";
        if (characters > 0 && summary.runs > 0) line += " and ";
        if (summary.runs > 0)
            line += Plural(summary.runs, "run of m/p/f letters does", "runs of m/p/f letters do") + " not come in threes";
    }
    // A count of 1 means the first place is the only one.
    line += summary.count == 1 ? "; it is " : "; the first is ";
    line += Describe(summary.first) + " at line " + std::to_string(summary.first.line) + ", column " +
            std::to_string(summary.first.column);
    return line;
}

}  // namespace pomfi::cli
