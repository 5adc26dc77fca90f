// A slow, plain model of the translation engine, written straight from the
// algorithm descriptions: texts as vectors of characters, whole-text
// replacements applied one after another in table order. It is the oracle
// that the tests and fuzzers hold the engine to.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace pomfi::reference
