// Deterministic texts shaped like what users translate, for benchmarks and
// fuzzer seeds: each generator gives the same bytes on every run and every
// machine (a fixed seed and integer arithmetic only).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace pomfi::bench {

// How a generated text breaks its lines.
enum class Eol { CrLf, Lf };

// Exactly `bytes` bytes of each kind of text. Every one is well-formed UTF-8
// (a multi-byte character cut by the end is replaced by '.' bytes).
//
// English prose whose characters all have codes (Prose() of prose.h with the
// chosen line breaks).
std::string CleanProse(std::size_t bytes, Eol eol = Eol::CrLf);
// Licence-like text with characters that have no code: <, >, [, ], `, %, #,
// &, {, }, |, ~, some of them at the start of a line.
std::string NoCodeText(std::size_t bytes, Eol eol = Eol::CrLf);
// English with about 15 % German and French words (ä, ß, é, ç, œ, „…").
std::string AccentedText(std::size_t bytes, Eol eol = Eol::CrLf);
// About half the words CJK (three-byte characters, now and then a four-byte
// one), the rest English.
std::string CjkText(std::size_t bytes, Eol eol = Eol::CrLf);
// C++ source code: indentation in runs of spaces, braces, operators,
// comments, string literals.
std::string SourceCode(std::size_t bytes, Eol eol = Eol::CrLf);

struct Corpus {
    std::string_view name;  // one word: prose, nocode, accented, cjk, source
    std::string (*make)(std::size_t bytes, Eol eol);
};

// Every corpus, clean prose first.
std::span<const Corpus> Corpora();

// The corpus of that name, or nullptr.
const Corpus* FindCorpus(std::string_view name);

}  // namespace pomfi::bench
