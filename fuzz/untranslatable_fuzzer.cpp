// The finder of untranslatable text on arbitrary bytes, in either direction:
// every place listed as the reference model lists it, and the count, the
// runs and the first place the same without a listener, for the text cut
// into pieces as the settings say. The text may be repeated (up to 512 bytes),
// so that short inputs reach the finder's 64-byte steps and long runs. Every
// kernel reads each input.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "pomfi.h"
#include "reference.h"

namespace {

struct Collect final : pomfi::UntranslatableFinder::Listener {
    std::vector<pomfi::Untranslatable> places;
    void Found(const pomfi::Untranslatable& u) override { places.push_back(u); }
};

bool Same(const pomfi::Untranslatable& u, const pomfi::reference::Place& p) {
    const char kind = u.kind == pomfi::Untranslatable::Kind::NoCode     ? 'c'
                      : u.kind == pomfi::Untranslatable::Kind::NotPomfi ? 'n'
                                                                        : 'r';
    return kind == p.kind && u.position == p.position && u.length == p.length && u.line == p.line &&
           u.column == p.column && u.character == p.character && u.badByte == p.badByte;
}

[[noreturn]] void Mismatch(const char* what, std::string_view text, std::size_t index, pomfi::Kernel kernel) {
    const char* name = kernel == pomfi::Kernel::Scalar ? "scalar" : kernel == pomfi::Kernel::Avx2 ? "avx2" : "avx512";
    std::fprintf(stderr, "MISMATCH: %s at place %zu (%s kernel)\n", what, index, name);
    pomfi::fuzz::PrintEscaped("text", text);
    std::abort();
}

void Feed(pomfi::UntranslatableFinder& finder, std::string_view text, std::size_t cut, std::size_t step) {
    finder.Feed(text.substr(0, cut));
    const std::string_view rest = text.substr(cut);
    if (step == 0) step = rest.size() + 1;
    for (std::size_t at = 0; at < rest.size(); at += step) finder.Feed(rest.substr(at, step));
    finder.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const pomfi::fuzz::Input in = pomfi::fuzz::Split(data, size);
    constexpr std::size_t kLongest = 512;  // the model is quadratic
    std::string text(in.body.substr(0, kLongest));
    const int repeats = (in.flags >> 2) & 31;
    for (int r = 0; r < repeats && !in.body.empty() && text.size() + in.body.size() <= kLongest; ++r) text += in.body;
    const std::size_t cut = std::min<std::size_t>(in.cut, text.size());
    const bool toEnglish = in.flags & 1;
    const auto direction = toEnglish ? pomfi::UntranslatableFinder::Direction::ToEnglish
                                     : pomfi::UntranslatableFinder::Direction::ToPomfi;
    const auto model = pomfi::reference::Untranslatable(text, toEnglish);

    for (const pomfi::Kernel kernel : {pomfi::Kernel::Scalar, pomfi::Kernel::Avx2, pomfi::Kernel::Avx512}) {
        const pomfi::ScopedKernel chosen(kernel);
        if (!chosen.Available()) continue;
        Collect each;
        pomfi::UntranslatableFinder listing(direction, &each);
        Feed(listing, text, cut, in.step);
        if (each.places.size() != model.size() || listing.Count() != model.size()) Mismatch("listed count", text, 0, kernel);
        for (std::size_t k = 0; k < model.size(); ++k)
            if (!Same(each.places[k], model[k])) Mismatch("listed place", text, k, kernel);

        pomfi::UntranslatableFinder counting(direction);
        Feed(counting, text, cut, in.step);
        std::uint64_t runs = 0;
        for (const auto& p : model) runs += p.kind == 'r';
        if (counting.Count() != model.size() || counting.LetterRuns() != runs) Mismatch("count", text, 0, kernel);
        if (counting.First().has_value() != !model.empty()) Mismatch("first", text, 0, kernel);
        if (counting.First() && !Same(*counting.First(), model.front())) Mismatch("first", text, 0, kernel);
    }
    return 0;
}
