// TranslateToEnglish on arbitrary bytes, and on the Pomfi form of them (so
// that codes line up as on real pages), short and long: see fuzz_common.h for
// what is checked on every kernel.
#include <string>

#include "fuzz_common.h"
#include "pomfi.h"
#include "reference.h"

namespace {

// The command as its three steps, each on its own.
std::string Stepwise(std::string_view text) {
    std::string padded = pomfi::Pad(text);
    return pomfi::FoldLineBreaks(pomfi::SpeakEnglish(padded));
}

bool IsSpecial(unsigned char c) {
    const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    return c < 0x80 && !letter && pomfi::CodeFor(c).has_value();
}

// Before a special character that takes no part in the line-break fold (so
// not '0', '1', '3', CR or LF), with a multiple of three other characters
// before it: a group starts there (a special character pads to a group of
// its own) and decodes to that character, whatever came before.
std::size_t CleanCut(std::string_view text, std::size_t from) {
    std::size_t others = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool special = IsSpecial(c);
        if (i >= from && special && others % 3 == 0 && std::string_view("013\r\n").find(static_cast<char>(c)) ==
                                                             std::string_view::npos)
            return i;
        if (!special) ++others;
        i += pomfi::fuzz::CharLength(text, i);
    }
    return text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fuzz = pomfi::fuzz;
    namespace ref = pomfi::reference;
    const fuzz::Input in = fuzz::Split(data, size);
    const std::string text = fuzz::TextOf(in, (in.flags & fuzz::kPomfiForm) ? pomfi::TranslateToPomfi : nullptr);
    const fuzz::Direction direction{pomfi::TranslateToEnglish, ref::TranslateToEnglish, Stepwise, CleanCut};
    const fuzz::Pieces pieces = fuzz::PiecesFor(in, text.size());
    fuzz::CheckEveryKernel<pomfi::EnglishDecoder>(direction, text, pieces, in.isLong, ref::LfToCrLf, ref::CrLfToLf);
    return 0;
}
