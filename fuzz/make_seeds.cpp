// Writes the fuzzers' seed inputs into a folder:
//   make_fuzz_seeds DIR
// For every text the benchmarks generate (prose, text with characters without
// a code, accented, CJK-heavy and source text), with CR LF and with LF line
// breaks: short and longer bodies, the same made long across the engine's
// blocks in each way the settings allow, and (for to_english) their Pomfi
// form. The settings bytes are laid out as fuzz_common.h reads them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "corpus.h"
#include "fuzz_common.h"

namespace {

namespace fuzz = pomfi::fuzz;
using pomfi::bench::Eol;

struct Seed {
    const char* name;
    std::uint8_t flags, cut, step;
    std::size_t bytes;  // of generated text in the body
};

// The longest body the fuzzers take (fuzz.sh runs them with -max_len=4096).
constexpr std::size_t kMaxBody = 4096 - fuzz::kHeader;

constexpr std::uint8_t Long(fuzz::Shape shape, unsigned lengthCode) {
    return static_cast<std::uint8_t>(fuzz::kLong | lengthCode << 3 | static_cast<unsigned>(shape));
}

// Cuts and steps are odd and varied, so that pieces end inside characters,
// groups and line breaks.
constexpr Seed kSeeds[] = {
    {"short", 0, 37, 7, 300},
    {"short-pomfi", fuzz::kPomfiForm, 90, 13, 600},
    {"body", 0, 201, 0, kMaxBody},
    {"body-steps", 0, 5, 1, 1200},
    {"tiled-64k", Long(fuzz::Shape::Tiled, 4), 150, 61, kMaxBody},
    {"tiled-64k-1", Long(fuzz::Shape::Tiled, 3), 17, 0, 1500},
    {"tiled-80k", Long(fuzz::Shape::Tiled2, 10), 250, 255, kMaxBody},
    {"tiled-pomfi-64k-2", static_cast<std::uint8_t>(Long(fuzz::Shape::Tiled, 2) | fuzz::kPomfiForm), 77, 200, 2000},
    {"tiled-pomfi-128k+1", static_cast<std::uint8_t>(Long(fuzz::Shape::Tiled, 14) | fuzz::kPomfiForm), 0, 0, 1000},
    {"run-first", Long(fuzz::Shape::RunFirst, 5), 3, 64, 1000},
    {"run-last", Long(fuzz::Shape::RunLast, 11), 99, 0, 1000},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_fuzz_seeds DIR\n", stderr);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    for (const auto& corpus : pomfi::bench::Corpora()) {
        for (const Eol eol : {Eol::CrLf, Eol::Lf}) {
            for (const Seed& seed : kSeeds) {
                std::string input{static_cast<char>(seed.flags), static_cast<char>(seed.cut),
                                  static_cast<char>(seed.step)};
                std::string body = corpus.make(seed.bytes, eol);
                // A run made of the first byte: make it a space, the run that
                // the encoder holds back.
                const auto shape = static_cast<fuzz::Shape>(seed.flags & 3);
                if ((seed.flags & fuzz::kLong) && (shape == fuzz::Shape::RunFirst || shape == fuzz::Shape::RunLast))
                    body[0] = ' ';
                input += body;
                const std::string name = std::string(corpus.name) + (eol == Eol::Lf ? "-lf-" : "-crlf-") + seed.name;
                std::ofstream out(dir / name, std::ios::binary);
                out.write(input.data(), static_cast<std::streamsize>(input.size()));
                if (!out) {
                    std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", (dir / name).c_str());
                    return 1;
                }
            }
        }
    }
    return 0;
}
