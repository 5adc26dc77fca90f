// TranslateToEnglish on arbitrary bytes, and on the Pomfi form of them (so
// that codes line up as on real pages): equal to the reference model, the same
// when streamed in pieces, and with LF line breaks equal to converting them
// around the command.
#include <string>

#include "fuzz_common.h"
#include "pomfi.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const pomfi::fuzz::Input in = pomfi::fuzz::Split(data, size);
    pomfi::fuzz::ChooseKernel(in.flags);

    // Flag bit 2: decode the Pomfi form of the text instead of the text.
    const std::string text = (in.flags & 4) ? pomfi::TranslateToPomfi(in.text) : std::string(in.text);
    const std::size_t cut = in.text.empty() ? 0 : in.cut * text.size() / in.text.size();

    const std::string out = pomfi::TranslateToEnglish(text);
    pomfi::fuzz::CheckEqual("TranslateToEnglish against the reference", text, out,
                            pomfi::reference::TranslateToEnglish(text));
    pomfi::fuzz::CheckEqual("EnglishDecoder against TranslateToEnglish", text,
                            pomfi::fuzz::Stream<pomfi::EnglishDecoder>(text, cut, in.step), out);
    namespace ref = pomfi::reference;
    pomfi::fuzz::CheckEqual("EnglishDecoder with LF line breaks", text,
                            pomfi::fuzz::Stream<pomfi::EnglishDecoder>(text, cut, in.step, pomfi::LineBreaks::Lf),
                            ref::CrLfToLf(ref::TranslateToEnglish(ref::LfToCrLf(text))));
    return 0;
}
