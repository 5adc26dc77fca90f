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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fuzz = pomfi::fuzz;
    namespace ref = pomfi::reference;
    const fuzz::Input in = fuzz::Split(data, size);
    const std::string text = fuzz::TextOf(in, (in.flags & fuzz::kPomfiForm) ? pomfi::TranslateToPomfi : nullptr);
    fuzz::CheckEveryKernel<pomfi::EnglishDecoder>({pomfi::TranslateToEnglish, ref::TranslateToEnglish, Stepwise}, text,
                                                  fuzz::PiecesFor(in, text.size()), in.isLong, ref::LfToCrLf,
                                                  ref::CrLfToLf);
    return 0;
}
