// A slow, plain model of the translation engine, written straight from the
// algorithm descriptions: texts as vectors of characters, whole-text
// replacements applied one after another in table order. It is the oracle
// that the tests and fuzzers hold the engine to.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pomfi::reference {

std::string SpeakPomfi(std::string& TextInput);
std::string UnPad(std::string_view Text);
std::string TranslateToPomfi(std::string_view Text);

std::string Pad(std::string_view Text);
std::string SpeakEnglish(std::string& TextInput2);
std::string FoldLineBreaks(std::string_view Text);
std::string TranslateToEnglish(std::string_view Text);

// Linux line breaks around a translation: a CR put before every LF that does
// not follow one, and every CR LF written as LF.
std::string LfToCrLf(std::string_view Text);
std::string CrLfToLf(std::string_view Text);

// What a translation cannot carry over. To Pomfi ('c'): each character without
// a code. To English: each character that is neither a special character of
// the table nor m, p, f in either case ('n'), and each maximal run of those
// six letters whose length is not a multiple of three ('r'). In order of
// position; positions, lines and columns as in pomfi::Untranslatable.
struct Place {
    char kind;
    std::uint64_t position, length, line, column;
    std::uint32_t character;  // the character, or the byte of an ill-formed one; 0 for a run
    bool badByte;
    bool operator==(const Place&) const = default;
};
void PrintTo(const Place& p, std::ostream* os);
std::vector<Place> Untranslatable(std::string_view Text, bool toEnglish);

}  // namespace pomfi::reference
