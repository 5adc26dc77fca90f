// Writes one generated corpus to standard output:
//   make_corpus NAME BYTES [lf]
// NAME is one of the corpora of corpus.h; "lf" breaks lines with LF instead
// of CR LF.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "corpus.h"

int main(int argc, char** argv) {
    const auto* corpus = argc >= 3 ? pomfi::bench::FindCorpus(argv[1]) : nullptr;
    char* end = nullptr;
    const unsigned long long bytes = argc >= 3 ? std::strtoull(argv[2], &end, 10) : 0;
    const bool lf = argc == 4 && std::string_view(argv[3]) == "lf";
    if (corpus == nullptr || end == argv[2] || *end != '\0' || argc > 4 || (argc == 4 && !lf)) {
        std::fputs("usage: make_corpus NAME BYTES [lf]\nNAME:", stderr);
        for (const auto& c : pomfi::bench::Corpora()) std::fprintf(stderr, " %.*s", static_cast<int>(c.name.size()), c.name.data());
        std::fputs("\n", stderr);
        return 2;
    }
    const std::string text = corpus->make(bytes, lf ? pomfi::bench::Eol::Lf : pomfi::bench::Eol::CrLf);
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
