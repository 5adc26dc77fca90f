// TranslateToPomfi on arbitrary bytes, short and long: see fuzz_common.h for
// what is checked on every kernel. Also undone by TranslateToEnglish on plain
// text.
#include <string>

#include "fuzz_common.h"
#include "pomfi.h"
#include "reference.h"

namespace {

// Characters the round trip holds for; one more value stands for CR LF.
constexpr std::string_view kPlain =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\t @.*1234567890!?,\\/():;_-+='\"";

bool IsPlain(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (kPlain.find(text[i]) == std::string_view::npos) return false;
    }
    return true;
}

// The text with every byte taken as a choice among the plain characters.
std::string AsPlain(std::string_view text) {
    std::string t;
    for (const unsigned char c : text) {
        const std::size_t i = c % (kPlain.size() + 1);
        if (i == kPlain.size()) t += "\r\n";
        else t += kPlain[i];
    }
    return t;
}

std::string Trimmed(std::string_view t) {
    const std::size_t first = t.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(t.substr(first, t.find_last_not_of(' ') + 1 - first));
}

// TranslateToEnglish(TranslateToPomfi(t)) is t without its outer spaces,
// unless t spells the line-break codes, which fold into a line break.
void CheckRoundTrip(std::string_view t, const std::string& pomfiText) {
    const std::string trimmed = Trimmed(t);
    if (trimmed.find("x13x10") != std::string::npos) return;
    pomfi::fuzz::CheckEqual("round trip", "scalar", t, pomfi::TranslateToEnglish(pomfiText), trimmed);
}

// The command as its two steps, each on its own.
std::string Stepwise(std::string_view text) {
    std::string copy(text);
    return pomfi::UnPad(pomfi::SpeakPomfi(copy));
}

// A character whose code stands alone: ASCII with a code, but not a space
// (which may be trimmed) nor CR or LF (which fold together).
bool StandsAlone(char c) {
    return c != ' ' && c != '\r' && c != '\n' && pomfi::CodeFor(static_cast<unsigned char>(c)).has_value();
}

// Between two such characters: the text up to there ends in a code, and the
// text from there starts with one.
std::size_t CleanCut(std::string_view text, std::size_t from) {
    for (std::size_t i = std::max<std::size_t>(from, 1); i < text.size(); ++i)
        if (StandsAlone(text[i - 1]) && StandsAlone(text[i])) return i;
    return text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fuzz = pomfi::fuzz;
    namespace ref = pomfi::reference;
    const fuzz::Input in = fuzz::Split(data, size);
    const std::string text = fuzz::TextOf(in);
    const fuzz::Direction direction{pomfi::TranslateToPomfi, ref::TranslateToPomfi, Stepwise, CleanCut};
    const fuzz::Pieces pieces = fuzz::PiecesFor(in, text.size());
    fuzz::CheckEveryKernel<pomfi::PomfiEncoder>(direction, text, pieces, in.isLong, ref::LfToCrLf, ref::CrLfToLf);

    if (IsPlain(in.body)) CheckRoundTrip(in.body, pomfi::TranslateToPomfi(in.body));
    const std::string plain = AsPlain(in.body);
    CheckRoundTrip(plain, pomfi::TranslateToPomfi(plain));
    return 0;
}
