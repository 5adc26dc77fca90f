// The engine against the plain reference model, on random texts; streaming
// against one-shot; and the round trip.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "corpus.h"
#include "pomfi.h"
#include "reference.h"

namespace {

using namespace std::string_literals;

// Pieces that random texts are made of: every table character, characters
// without an entry, multibyte and invalid sequences, line-break mixtures, and
// fragments of codes so that groups and the fold see near misses.
const std::vector<std::string>& Pieces() {
    static const std::vector<std::string> pieces = [] {
        std::vector<std::string> p;
        for (char c = 'a'; c <= 'z'; ++c) p.emplace_back(1, c);
        for (char c = 'A'; c <= 'Z'; ++c) p.emplace_back(1, c);
        for (const char c : "\t @.*1234567890!?,\\/():;_-+='\"\r\n"s) p.emplace_back(1, c);
        for (const char* s : {"#", "~", "&", "<", "$", "^", ">", "x", "v", "\0", "\r\n", "\r\n", "  ",
                              "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\x80", "\xE2\x82", "\xED\xA0\x80",
                              "\xF0\x9F\x98", "mpf", "Mmm", "MMM", "mPp", "fff", "^^^", "xx1", "$$x", "x$x", "00!",
                              "###", "x13", "x10", "x13x10", "$$v", ">>>"})
            p.emplace_back(s, s[0] == '\0' ? 1 : std::char_traits<char>::length(s));
        return p;
    }();
    return pieces;
}

std::string RandomText(std::mt19937& rng, int maxPieces) {
    std::uniform_int_distribution<int> count(0, maxPieces);
    std::uniform_int_distribution<std::size_t> pick(0, Pieces().size() - 1);
    std::string s;
    for (int n = count(rng); n > 0; --n) s += Pieces()[pick(rng)];
    return s;
}

// Pomfi-looking text: codes of the table plus some noise, so the decoder's
// groups are mostly aligned, as on real pages.
std::string RandomPomfi(std::mt19937& rng, int maxPieces) {
    std::string plain = RandomText(rng, maxPieces);
    std::string pomfi = pomfi::TranslateToPomfi(plain);
    std::uniform_int_distribution<int> coin(0, 3);
    if (coin(rng) == 0 && !pomfi.empty()) {
        std::uniform_int_distribution<std::size_t> at(0, pomfi.size());
        pomfi.insert(at(rng), Pieces()[at(rng) % Pieces().size()]);
    }
    return pomfi;
}

std::string Printable(const std::string& s) {
    std::string out;
    for (const unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// Runs the body once with each kernel this processor has.
class EachKernel : public ::testing::TestWithParam<pomfi::Kernel> {
protected:
    void SetUp() override {
        if (!kernel_.Available()) GTEST_SKIP() << "kernel not available";
    }

private:
    pomfi::ScopedKernel kernel_{GetParam()};  // switched back however the test ends
};

INSTANTIATE_TEST_SUITE_P(Kernels, EachKernel, ::testing::Values(pomfi::Kernel::Scalar, pomfi::Kernel::Avx2, pomfi::Kernel::Avx512),
                         [](const auto& info) {
                             return info.param == pomfi::Kernel::Scalar ? "Scalar"
                                    : info.param == pomfi::Kernel::Avx2 ? "Avx2"
                                                                        : "Avx512";
                         });

TEST_P(EachKernel, EngineAgreesWithTheReferenceModel) {
    std::mt19937 rng(20261212);
    for (int k = 0; k < 4000; ++k) {
        const std::string t = k % 2 ? RandomText(rng, 40) : RandomPomfi(rng, 30);
        SCOPED_TRACE(Printable(t));
        ASSERT_EQ(pomfi::TranslateToPomfi(t), pomfi::reference::TranslateToPomfi(t));
        ASSERT_EQ(pomfi::TranslateToEnglish(t), pomfi::reference::TranslateToEnglish(t));
        ASSERT_EQ(pomfi::UnPad(t), pomfi::reference::UnPad(t));
        ASSERT_EQ(pomfi::Pad(t), pomfi::reference::Pad(t));
        ASSERT_EQ(pomfi::FoldLineBreaks(t), pomfi::reference::FoldLineBreaks(t));
        std::string a = t, b = t;
        ASSERT_EQ(pomfi::SpeakPomfi(a), pomfi::reference::SpeakPomfi(b));
        ASSERT_EQ(a, b);
        a = t, b = t;
        ASSERT_EQ(pomfi::SpeakEnglish(a), pomfi::reference::SpeakEnglish(b));
        ASSERT_EQ(a, b);
    }
}

TEST(Differential, CommandsEqualTheirStages) {
    std::mt19937 rng(7);
    for (int k = 0; k < 2000; ++k) {
        const std::string t = k % 2 ? RandomText(rng, 40) : RandomPomfi(rng, 30);
        SCOPED_TRACE(Printable(t));
        std::string copy = t;
        ASSERT_EQ(pomfi::TranslateToPomfi(t), pomfi::UnPad(pomfi::SpeakPomfi(copy)));
        std::string padded = pomfi::Pad(t);
        ASSERT_EQ(pomfi::TranslateToEnglish(t), pomfi::FoldLineBreaks(pomfi::SpeakEnglish(padded)));
    }
}

TEST_P(EachKernel, LargeTextCrossesInternalBlocks) {
    // Several times the engine's internal block, with multibyte characters
    // and line breaks falling on every offset.
    std::mt19937 rng(99);
    std::string plain;
    while (plain.size() < 300'000) plain += RandomText(rng, 50);
    const std::string pomfiText = pomfi::reference::TranslateToPomfi(plain);
    EXPECT_EQ(pomfi::TranslateToPomfi(plain), pomfiText);
    EXPECT_EQ(pomfi::TranslateToEnglish(pomfiText), pomfi::reference::TranslateToEnglish(pomfiText));
    EXPECT_EQ(pomfi::TranslateToEnglish(plain), pomfi::reference::TranslateToEnglish(plain));
}

template <class Coder>
std::string Streamed(const std::string& text, std::size_t chunk, pomfi::LineBreaks breaks = pomfi::LineBreaks::CrLf) {
    std::string out;
    pomfi::StringSink sink(out);
    Coder coder(breaks);
    for (std::size_t i = 0; i < text.size(); i += chunk) coder.Feed(std::string_view(text).substr(i, chunk), sink);
    coder.Finish(sink);
    return out;
}

TEST_P(EachKernel, EveryChunkSizeGivesTheOneShotResult) {
    std::mt19937 rng(3);
    for (int k = 0; k < 300; ++k) {
        const std::string t = k % 2 ? RandomText(rng, 30) : RandomPomfi(rng, 20);
        SCOPED_TRACE(Printable(t));
        const std::string toPomfi = pomfi::TranslateToPomfi(t), toEnglish = pomfi::TranslateToEnglish(t);
        for (std::size_t chunk = 1; chunk <= std::max<std::size_t>(t.size(), 1); ++chunk) {
            ASSERT_EQ(Streamed<pomfi::PomfiEncoder>(t, chunk), toPomfi) << "chunk " << chunk;
            ASSERT_EQ(Streamed<pomfi::EnglishDecoder>(t, chunk), toEnglish) << "chunk " << chunk;
        }
    }
}

// With LF line breaks the coders give what converting the line breaks around
// the commands gives, however the text is cut.
TEST_P(EachKernel, LfLineBreaksEqualConvertingAroundTheCommands) {
    std::mt19937 rng(5);
    const auto lf = pomfi::LineBreaks::Lf;
    for (int k = 0; k < 200; ++k) {
        const std::string t = k % 2 ? RandomText(rng, 30) : RandomPomfi(rng, 20);
        SCOPED_TRACE(Printable(t));
        const std::string crlf = pomfi::reference::LfToCrLf(t);
        const std::string toPomfi = pomfi::reference::CrLfToLf(pomfi::reference::TranslateToPomfi(crlf));
        const std::string toEnglish = pomfi::reference::CrLfToLf(pomfi::reference::TranslateToEnglish(crlf));
        for (std::size_t chunk = 1; chunk <= std::max<std::size_t>(t.size(), 1); ++chunk) {
            ASSERT_EQ(Streamed<pomfi::PomfiEncoder>(t, chunk, lf), toPomfi) << "chunk " << chunk;
            ASSERT_EQ(Streamed<pomfi::EnglishDecoder>(t, chunk, lf), toEnglish) << "chunk " << chunk;
        }
    }
    // Long enough for the vector loops, with LF line breaks throughout.
    std::string plain;
    while (plain.size() < 100'000) plain += RandomText(rng, 50) + "\n";
    const std::string pomfiText = Streamed<pomfi::PomfiEncoder>(plain, 4096, lf);
    EXPECT_EQ(pomfiText, pomfi::reference::CrLfToLf(pomfi::reference::TranslateToPomfi(pomfi::reference::LfToCrLf(plain))));
    EXPECT_EQ(Streamed<pomfi::EnglishDecoder>(pomfiText, 4096, lf),
              pomfi::reference::CrLfToLf(pomfi::reference::TranslateToEnglish(pomfi::reference::LfToCrLf(pomfiText))));
}

// The most output per input byte: once a CR has been decoded and the groups
// are out of step, each lone LF (read as CR LF, six code characters) completes
// two groups that repeat "x13".
TEST_P(EachKernel, LoneLfsOutOfStepGiveSixBytesEach) {
    const auto lf = pomfi::LineBreaks::Lf;
    for (const std::size_t count : {1, 40, 70'000}) {  // the last spans several of the engine's blocks
        const std::string t = "\rq" + std::string(count, '\n');
        SCOPED_TRACE(count);
        const std::string expected = pomfi::reference::CrLfToLf(pomfi::reference::TranslateToEnglish(pomfi::reference::LfToCrLf(t)));
        EXPECT_GE(expected.size(), 6 * count);
        EXPECT_EQ(Streamed<pomfi::EnglishDecoder>(t, t.size(), lf), expected);
        EXPECT_EQ(Streamed<pomfi::EnglishDecoder>(t, 7, lf), expected);
    }
}

// The benchmark's corpora (prose, characters without a code, accents, CJK,
// source code) and their own translations, with both kinds of line break:
// against the reference model on a slice, against the scalar kernel on a
// large text, and cut into pieces of several sizes.
TEST_P(EachKernel, CorporaAgreeWithTheReferenceModel) {
    using pomfi::reference::CrLfToLf;
    using pomfi::reference::LfToCrLf;
    const auto lf = pomfi::LineBreaks::Lf;
    for (const auto& corpus : pomfi::bench::Corpora()) {
        SCOPED_TRACE(std::string(corpus.name));
        const std::string crlf = corpus.make(20'000, pomfi::bench::Eol::CrLf);
        const std::string pomfiText = pomfi::reference::TranslateToPomfi(crlf);
        ASSERT_EQ(pomfi::TranslateToPomfi(crlf), pomfiText);
        ASSERT_EQ(pomfi::TranslateToEnglish(pomfiText), pomfi::reference::TranslateToEnglish(pomfiText));
        ASSERT_EQ(pomfi::TranslateToEnglish(crlf), pomfi::reference::TranslateToEnglish(crlf));

        const std::string lfText = corpus.make(20'000, pomfi::bench::Eol::Lf);
        const std::string lfPomfi = CrLfToLf(pomfi::reference::TranslateToPomfi(LfToCrLf(lfText)));
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{61}, std::size_t{4096}, lfText.size()}) {
            ASSERT_EQ(Streamed<pomfi::PomfiEncoder>(lfText, chunk, lf), lfPomfi) << "chunk " << chunk;
            ASSERT_EQ(Streamed<pomfi::EnglishDecoder>(lfPomfi, chunk, lf),
                      CrLfToLf(pomfi::reference::TranslateToEnglish(LfToCrLf(lfPomfi))))
                << "chunk " << chunk;
        }
    }
}

TEST_P(EachKernel, LargeCorporaEqualTheScalarKernel) {
    for (const auto eol : {pomfi::bench::Eol::CrLf, pomfi::bench::Eol::Lf}) {
        const auto breaks = eol == pomfi::bench::Eol::Lf ? pomfi::LineBreaks::Lf : pomfi::LineBreaks::CrLf;
        for (const auto& corpus : pomfi::bench::Corpora()) {
            SCOPED_TRACE(std::string(corpus.name));
            const std::string plain = corpus.make(1 << 20, eol);
            std::string toPomfi, toEnglish;
            {
                const pomfi::ScopedKernel scalar(pomfi::Kernel::Scalar);
                toPomfi = Streamed<pomfi::PomfiEncoder>(plain, 100'000, breaks);
                toEnglish = Streamed<pomfi::EnglishDecoder>(toPomfi, 100'000, breaks);
            }
            ASSERT_EQ(Streamed<pomfi::PomfiEncoder>(plain, 100'000, breaks), toPomfi);
            ASSERT_EQ(Streamed<pomfi::EnglishDecoder>(toPomfi, 100'000, breaks), toEnglish);
        }
    }
}

TEST(Streaming, CodersStartAfreshAfterFinish) {
    std::string out;
    pomfi::StringSink sink(out);
    pomfi::PomfiEncoder encoder;
    encoder.Feed("a\r", sink);
    encoder.Finish(sink);
    encoder.Feed("  #b", sink);  // no slot, no pending CR, trimming again
    encoder.Finish(sink);
    EXPECT_EQ(out, "mmmx13mmp");
}

TEST(RoundTrip, PlainTextSurvivesBothWays) {
    // Letters and special characters only, line breaks as CR LF pairs.
    std::string alphabet;
    for (char c = 'a'; c <= 'z'; ++c) alphabet += c;
    for (char c = 'A'; c <= 'Z'; ++c) alphabet += c;
    alphabet += "\t @.*1234567890!?,\\/():;_-+='\"";
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size());  // the last value is a line break
    std::uniform_int_distribution<int> length(0, 80);
    int checked = 0;
    for (int k = 0; k < 3000; ++k) {
        std::string t;
        for (int n = length(rng); n > 0; --n) {
            const std::size_t i = pick(rng);
            t += i == alphabet.size() ? "\r\n"s : std::string(1, alphabet[i]);
        }
        std::string trimmed = t;
        trimmed.erase(0, trimmed.find_first_not_of(' '));
        trimmed.erase(trimmed.find_last_not_of(' ') + 1);
        if (t.find_first_not_of(' ') == std::string::npos) trimmed.clear();
        if (trimmed.find("x13x10") != std::string::npos) continue;  // spelled out, it folds
        ASSERT_EQ(pomfi::TranslateToEnglish(pomfi::TranslateToPomfi(t)), trimmed) << Printable(t);
        ++checked;
    }
    EXPECT_GT(checked, 2900);
}

}  // namespace
