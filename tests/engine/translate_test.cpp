#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "pomfi.h"
#include "reference.h"

namespace {

// What `f` gives with kernel k selected (the scalar kernel is always there).
template <class F>
auto WithKernel(pomfi::Kernel k, F f) {
    const pomfi::ScopedKernel use(k);
    return f();
}

using namespace std::string_literals;

struct Row {
    const char* name;
    std::string in, out;
};

// The sentence that web pages use as the example, both ways.
const std::string kPlain = "This is located on route 42.";
const std::string kPomfi = "Fmpmfpmfffmm mfffmm pmfppfmmfmmmfmpmppmpm ppfppp pffppffmffmpmpp 42.";

TEST(TranslateToPomfi, Table) {
    const Row rows[] = {
        {"example sentence", kPlain, kPomfi},
        {"upper case letter", "A", "Mmm"},
        {"lower case letter", "a", "mmm"},
        {"punctuation stands as itself", "Hello, World!", "Mfpmpppmfpmfppf, Fppppfpffpmfmpm!"},
        {"initial box text", "Text1", "Fmpmppfpffmp1"},
        {"outer spaces are trimmed", "  hi  ", "mfpmff"},
        {"spaces only", "   ", ""},
        {"empty", "", ""},
        {"no entry repeats the code before", "a#b", "mmmmmmmmp"},
        {"no entry with nothing before", "#a", "mmm"},
        {"inner spaces are repeated too", "a  #", "mmm   "},
        {"digits and full stop", "1.5", "1.5"},
        {"CR LF folds back", "a\r\nb", "mmm\r\nmmp"},
        {"lone LF stays a code", "a\nb", "mmmx10mmp"},
        {"lone CR stays a code", "a\rb", "mmmx13mmp"},
        {"repeated CR before LF", "\r#\n", "x13\r\n"},
        {"Pomfi text is encoded again", "mpp", "ppmpfmpfm"},
        {"neighbouring codes do not merge", "**", "**"},
        {"full stop then asterisk", ".*", ".*"},
        {"asterisks around a word", "**bold**", "**mmpppfpmfmpm**"},
        {"every special character", "\t @.*1234567890!?,\\/():;_-+='\"", "\t @.*1234567890!?,\\/():;_-+='\""},
        {"tabs at both ends stay", "\tA\t", "\tMmm\t"},
        {"line breaks at both ends stay", " \r\nA\r\n ", "\r\nMmm\r\n"},
        {"an emoji is one character", "a\xF0\x9F\x98\x80" "b", "mmmmmmmmp"},
        {"two-byte letter is one character", "a\xC3\xA9", "mmmmmm"},
        {"NUL is a character without entry", "a\0b"s, "mmmmmmmmp"},
        {"each invalid byte is a character", "a\xFF\xFE" "b", "mmmmmmmmmmmp"},
        {"cut-short sequence is two characters", "a\xE2\x82" "b", "mmmmmmmmmmmp"},
        {"surrogate bytes are three characters", "a\xED\xA0\x80", "mmmmmmmmmmmm"},
        {"letters that spell x13x10 do not fold", "x13x10", "fpf13fpf10"},
    };
    for (const auto kernel : {pomfi::Kernel::Scalar, pomfi::Kernel::Avx2, pomfi::Kernel::Avx512}) {
        const pomfi::ScopedKernel use(kernel);
        if (!use.Available()) continue;
        for (const auto& r : rows) EXPECT_EQ(pomfi::TranslateToPomfi(r.in), r.out) << r.name;
        // Long enough for the vector loops, with the odd case at every offset.
        for (const auto& r : rows) {
            const std::string padded = "Sixteen letters! " + r.in + " and more than sixteen.";
            EXPECT_EQ(pomfi::TranslateToPomfi(padded), pomfi::reference::TranslateToPomfi(padded)) << r.name;
        }
    }
}

TEST(TranslateToPomfi, VectorKernelsMeetEveryByteAtEveryOffset) {
    // Letters on both sides of 'p'/'q' in both cases and special characters,
    // over several vector steps; each byte value goes in at each offset, so
    // that every lane of a step meets every kind of byte. The scalar code,
    // checked against the reference model elsewhere, gives the expected text.
    const std::string base = "The quick Brown fox, JUMPS over 12 lazy dogs; pqzPQZ oO.\tXyz (mixed) Case_words-and=more 'stuff'!";
    for (int b = 0; b < 256; ++b) {
        for (std::size_t at = 0; at <= base.size(); ++at) {
            std::string s = base;
            s.insert(at, 1, static_cast<char>(b));
            const std::vector<char> t(s.begin(), s.end());  // exactly sized: a read past the end is out of bounds
            const std::string_view text(t.data(), t.size());
            const std::string expected = WithKernel(pomfi::Kernel::Scalar, [&] { return pomfi::TranslateToPomfi(text); });
            for (const auto kernel : {pomfi::Kernel::Avx2, pomfi::Kernel::Avx512}) {
                const pomfi::ScopedKernel use(kernel);
                if (!use.Available()) continue;
                ASSERT_EQ(pomfi::TranslateToPomfi(text), expected) << "byte " << b << " at " << at;
            }
        }
    }
}

TEST(TranslateToPomfi, VectorKernelsMeetEverySequenceAtEveryOffset) {
    // What a vector step carries to the next, or must leave to the scalar
    // code: characters without a code (alone, in runs longer than a step,
    // after a line break, with nothing before them), line breaks whose
    // halves fall into two steps, multibyte and malformed sequences cut by
    // a step's end. Each goes in at every offset of a text of several steps,
    // in both line-break modes; the scalar kernel gives the expected text.
    // The texts: ASCII, where the vector loops for clean text start at the
    // sequence, and accented, where the loops for any text run from the start.
    const std::string bases[] = {
        "The quick Brown fox, JUMPS over 12 lazy dogs; pqzPQZ oO.\tXyz (mixed) Case_words-and=more 'stuff'!",
        "Caf\xC3\xA9 cr\xC3\xA8me, na\xC3\xAFve \xC3\xBC" "ber Stra\xC3\x9F" "e; \xC3\xA0 la fa\xC3\xA7on d'un \xC3\xA9t\xC3\xA9 gar\xC3\xA7on "
        "fran\xC3\xA7" "ais, se\xC3\xB1or \xC3\xB6l.",
    };
    const std::string sequences[] = {
        "#",  "<a>",  std::string(70, '#'),  "\n#",     "\r\n#",          "\r#",
        "\n\n#b", "\r\n", "#\r\n#",           "\xC3\xA9", "\xE2\x82\xAC\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "\n\xC3\xA9", "\xFF", "\xE2\x82", "\xED\xA0\x80", "\x80\x80\x80\x80",    "\0"s,
        "\r" + std::string(70, '#'), "\n" + std::string(70, '#'),
        // A character, then continuation bytes that are characters of their own.
        "\xF0\x9F\x98\x80\xA4\xA7", "\xE2\x82\xAC\x80", "\xC3\xA9\x80\x80\x80",
    };
    for (std::size_t k = 0; k < std::size(sequences) * std::size(bases); ++k) {
        const std::string& seq = sequences[k % std::size(sequences)];
        const std::string& base = bases[k / std::size(sequences)];
        for (std::size_t at = 0; at <= base.size(); ++at) {
            const std::string s = base.substr(0, at) + seq + base.substr(at);
            const std::vector<char> t(s.begin(), s.end());  // exactly sized: a read past the end is out of bounds
            const std::string_view text(t.data(), t.size());
            for (const auto breaks : {pomfi::LineBreaks::CrLf, pomfi::LineBreaks::Lf}) {
                // Fed whole, and fed as pomfi does (up to the first malformed
                // byte, whose place must come out the same).
                const auto encode = [&] {
                    std::string out, wellFormed;
                    {
                        pomfi::StringSink sink(out);
                        pomfi::PomfiEncoder encoder(breaks);
                        encoder.Feed(text, sink);
                        encoder.Finish(sink);
                    }
                    pomfi::StringSink sink(wellFormed);
                    pomfi::PomfiEncoder encoder(breaks);
                    const std::size_t valid = encoder.FeedWellFormed(text, sink);
                    encoder.Finish(sink);
                    return out + "|" + std::to_string(valid) + "|" + wellFormed;
                };
                const std::string expected = WithKernel(pomfi::Kernel::Scalar, encode);
                for (const auto kernel : {pomfi::Kernel::Avx2, pomfi::Kernel::Avx512}) {
                    const pomfi::ScopedKernel use(kernel);
                    if (!use.Available()) continue;
                    ASSERT_EQ(encode(), expected) << "sequence " << k << " at " << at;
                }
            }
        }
    }
}

TEST(TranslateToEnglish, Table) {
    const Row rows[] = {
        {"example sentence", kPomfi, kPlain},
        {"upper case code", "Mmm", "A"},
        {"lower case code", "mmm", "a"},
        {"only the first character's case counts", "MMM", "A"},
        {"mixed case upper", "MmM", "A"},
        {"mixed case lower", "mMM", "a"},
        {"digits and full stop", "1.5", "1.5"},
        {"short last group repeats", "mmmmm", "aa"},
        {"line break", "mpp\r\nmmm", "e\r\na"},
        {"lone LF", "\n", "x10"},
        {"lone CR", "\r", "x13"},
        {"plain English is no code", "Text1", ""},
        {"empty", "", ""},
        {"outer spaces are padded, not trimmed", "  mmm  ", "  a  "},
        {"a stray character shifts the groups", "#mmmmmp", "aa"},
        {"asterisks around a word", "**mmpppfpmfmpm**", "**bold**"},
        {"emoji is one character of a group", "mmm\xF0\x9F\x98\x80mmp", "aaa"},
        {"invalid byte is one character of a group", "\xFFmmmmmm", "aa"},
        {"NUL is one character of a group", "\0mmmmmm"s, "aa"},
        {"letters and digits spelling x13x10 fold", "fpf13fpf10", "\r\n"},
        {"decoded x13 then spelled x10 fold", "\rfpf1###", "\r\n"},
        {"raw special codes decode too", ">>>^^^", "\t "},
        {"every special character", "\t @.*1234567890!?,\\/():;_-+='\"", "\t @.*1234567890!?,\\/():;_-+='\""},
    };
    for (const auto kernel : {pomfi::Kernel::Scalar, pomfi::Kernel::Avx2, pomfi::Kernel::Avx512}) {
        const pomfi::ScopedKernel use(kernel);
        if (!use.Available()) continue;
        for (const auto& r : rows) EXPECT_EQ(pomfi::TranslateToEnglish(r.in), r.out) << r.name;
        // Inside a long Pomfi text, with the odd case at every offset of a 64-byte step.
        for (const auto& r : rows) {
            for (std::size_t at = 0; at < 70; ++at) {
                const std::string t = (kPomfi + kPomfi).substr(0, at) + r.in + kPomfi + kPomfi;
                EXPECT_EQ(pomfi::TranslateToEnglish(t), pomfi::reference::TranslateToEnglish(t)) << r.name << " at " << at;
            }
        }
    }
}

TEST(SpeakPomfi, TrimsInPlaceAndWritesEveryCode) {
    struct {
        std::string in, trimmed, out;
    } rows[] = {
        {kPlain, kPlain,
         "Fmpmfpmfffmm^^^mfffmm^^^pmfppfmmfmmmfmpmppmpm^^^ppfppp^^^pffppffmffmpmpp^^^xx4xx2$$x"},
        {"  1.5 ", "1.5", "xx1$$xxx5"},
        {" \r\n", "\r\n", "x13x10"},
        {"   ", "", ""},
    };
    for (auto& r : rows) {
        std::string text = r.in;
        EXPECT_EQ(pomfi::SpeakPomfi(text), r.out) << r.in;
        EXPECT_EQ(text, r.trimmed);
    }
}

TEST(UnPad, TurnsWholeSpecialCodesBack) {
    const Row rows[] = {
        {"digits and full stop", "xx1$$xxx5", "1.5"},
        {"codes next to each other", "x$xx$x", "**"},
        {"letter codes stay", "Mmm^^^mmm", "Mmm mmm"},
        {"line break pair folds", "x13x10", "\r\n"},
        {"lone line-break codes stay", "x13mmmx10", "x13mmmx10"},
        {"groups are aligned", "mx$x", "mx$x"},
        {"short last group stays", "^^^^^", " ^^"},
        {"a multibyte character is one of three", "\xC3\xA9^^^^", "\xC3\xA9^^^^"},
    };
    for (const auto& r : rows) EXPECT_EQ(pomfi::UnPad(r.in), r.out) << r.name;
}

TEST(Pad, ReplacesEverySpecialCharacterByItsCode) {
    const Row rows[] = {
        {"digits and full stop", "1.5", "xx1$$xxx5"},
        {"space and line break", "a b\r\n", "a^^^bx13x10"},
        {"zero", "0", "###"},
        {"others pass through", "#\xC3\xA9z", "#\xC3\xA9z"},
    };
    for (const auto& r : rows) EXPECT_EQ(pomfi::Pad(r.in), r.out) << r.name;
}

TEST(SpeakEnglish, TrimsInPlaceAndLeavesLineBreakCodes) {
    struct {
        std::string in, trimmed, out;
    } rows[] = {
        {"  mmmMPP  ", "mmmMPP", "aE"},
        {"xx1x13x10", "xx1x13x10", "1x13x10"},
        {"mmm mmp", "mmm mmp", "aaa"},  // " mm" and "p" are no codes
    };
    for (auto& r : rows) {
        std::string text = r.in;
        EXPECT_EQ(pomfi::SpeakEnglish(text), r.out) << r.in;
        EXPECT_EQ(text, r.trimmed);
    }
}

}  // namespace
