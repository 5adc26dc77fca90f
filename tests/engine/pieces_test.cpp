// The engine's small named pieces: the line-break fold and the bit tricks
// the vector loops find groups with, each against a plain loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "accelerators.h"
#include "avx512/common.h"
#include "corpus.h"
#include "fold.h"
#include "pomfi.h"

namespace {

std::string Fold(const std::string& in, bool lfOnly) {
    pomfi::detail::LineBreakFold fold;
    std::string out(6 * in.size() + 6, '\0');
    char* o = out.data();
    for (const char c : in) o = fold.Put(c, o, lfOnly);
    o = fold.Flush(o);
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

TEST(LineBreakFold, Table) {
    struct Row {
        const char* name;
        std::string in, crlf, lf;
    } rows[] = {
        {"the pair", "x13x10", "\r\n", "\n"},
        {"two pairs", "x13x10x13x10", "\r\n\r\n", "\n\n"},
        {"a CR code before the pair", "x13x13x10", "x13\r\n", "x13\n"},
        {"the other order", "x10x13", "x10x13", "x10x13"},
        {"x before the pair", "xx13x10", "x\r\n", "x\n"},
        {"x1 before the pair", "x1x13x10", "x1\r\n", "x1\n"},
        {"x13x1 before the pair", "x13x1x13x10", "x13x1\r\n", "x13x1\n"},
        {"held at the end", "ax13x1", "ax13x1", "ax13x1"},
        {"between letters", "ax13x10b", "a\r\nb", "a\nb"},
        {"no pair", "mpf 1.5", "mpf 1.5", "mpf 1.5"},
        {"empty", "", "", ""},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Fold(r.in, false), r.crlf) << r.name;
        EXPECT_EQ(Fold(r.in, true), r.lf) << r.name;
    }
}

TEST(LineBreakFold, EqualsFoldLineBreaksOnEveryShortText) {
    // Every text of up to eight characters over the ones the pair is made of.
    const std::string alphabet = "x130a";
    for (int len = 0; len <= 8; ++len) {
        int total = 1;
        for (int k = 0; k < len; ++k) total *= static_cast<int>(alphabet.size());
        for (int n = 0; n < total; ++n) {
            std::string s;
            for (int k = 0, m = n; k < len; ++k, m /= static_cast<int>(alphabet.size()))
                s += alphabet[static_cast<std::size_t>(m) % alphabet.size()];
            ASSERT_EQ(Fold(s, false), pomfi::FoldLineBreaks(s)) << s;
        }
    }
}

// Bit k of a mask written as a string, position 0 first: a letter is 'L', a
// set bit 'S', anything else a clear bit.
std::uint64_t Bits(const std::string& s, char set) {
    std::uint64_t m = 0;
    for (std::size_t k = 0; k < s.size(); ++k)
        if (s[k] == set) m |= std::uint64_t{1} << k;
    return m;
}

// Where the groups start, the slow way: each non-letter alone, each run of
// letters in threes from its first.
std::uint64_t GroupStartsByLoop(std::uint64_t letters) {
    std::uint64_t starts = 0;
    int run = 0;
    for (int k = 0; k < 64; ++k) {
        const bool letter = letters >> k & 1;
        run = letter ? run + 1 : 0;
        if (!letter || (run - 1) % 3 == 0) starts |= std::uint64_t{1} << k;
    }
    return starts;
}

TEST(TokenOfGroup, EqualsTokenOfCodeOnEveryAsciiGroup) {
    using namespace pomfi::detail;
    ASSERT_TRUE(kGroupTokens.usable);
    for (unsigned a = 0; a < 128; ++a)
        for (unsigned b = 0; b < 128; ++b)
            for (unsigned c = 0; c < 128; ++c)
                ASSERT_EQ(TokenOfGroup(a, b | c << 8),
                          TokenOfCode(static_cast<unsigned char>(a), static_cast<unsigned char>(AsciiLower(b)),
                                      static_cast<unsigned char>(AsciiLower(c))))
                    << a << ' ' << b << ' ' << c;
}

// The reader writes what the model's reading writes while the fold holds
// nothing: each group's text, or without an entry the one before. It hands
// over before "x13" and "x10", writes an 'x' only where no '1' follows, and
// never ends on one. Groups are letter codes (in either case, 'x' among
// them), special codes (CR's and LF's too) and other triples, at random.
TEST(ReadGroups, WritesWhatTheModelReads) {
    using namespace pomfi::detail;
    const Accelerators* a = AcceleratorsFor(pomfi::Kernel::Avx2);
    if (a == nullptr || a->readGroups == nullptr) GTEST_SKIP() << "no reader on this processor";
    const std::string others = "mpfx1^>$#03v!?aZ";
    std::mt19937 rng(9);
    const auto anyCase = [&](char c) { return rng() % 4 == 0 && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    for (int round = 0; round < 20000; ++round) {
        const std::size_t groups = rng() % 200;
        const unsigned kind = rng() % 3;  // how often each kind of group comes
        std::string chars;
        for (std::size_t k = 0; k < groups; ++k) {
            const unsigned pick = rng() % 16;
            if (pick < 10 + kind) {
                const char* code = kTable[rng() % 26].code;
                chars += {anyCase(code[0]), anyCase(code[1]), anyCase(code[2])};
            } else if (pick < 14) {
                const char* code = kTable[kFirstSpecial + rng() % (kTokens - kFirstSpecial)].code;
                chars += {code[0], anyCase(code[1]), anyCase(code[2])};
            } else {
                for (int j = 0; j < 3; ++j) chars += others[rng() % others.size()];
            }
        }
        const unsigned char before = static_cast<unsigned char>("ab.Q 9"[rng() % 6]);
        // The model's reading, up to the first "x13" or "x10".
        std::string expected;
        unsigned char text = before;
        for (std::size_t k = 0; k < groups; ++k) {
            const auto* g = reinterpret_cast<const unsigned char*>(chars.data() + 3 * k);
            const std::uint8_t t = TokenOfCode(g[0], static_cast<unsigned char>(AsciiLower(g[1])),
                                               static_cast<unsigned char>(AsciiLower(g[2])));
            if (t != kNone && t >= kCR) break;
            if (t != kNone) text = static_cast<unsigned char>(kTable[t].character);
            expected += static_cast<char>(text);
        }

        std::string out(groups + 64, '\0');
        char* o = out.data();
        unsigned char last = before;
        const std::size_t n = a->readGroups(reinterpret_cast<const unsigned char*>(chars.data()), groups, o, last);
        SCOPED_TRACE(chars);
        ASSERT_LE(n, expected.size());
        ASSERT_EQ(o - out.data(), static_cast<std::ptrdiff_t>(n));
        ASSERT_EQ(out.substr(0, n), expected.substr(0, n));
        ASSERT_EQ(last, n > 0 ? static_cast<unsigned char>(expected[n - 1]) : before);
        ASSERT_TRUE(n == 0 || expected[n - 1] != 'x');
        for (std::size_t j = 0; j < n; ++j) {
            ASSERT_FALSE(expected[j] == 'x' && j + 1 < expected.size() && expected[j + 1] == '1') << j;
        }
        // Where nothing may fold it takes every whole step of 32 groups.
        if (expected.size() == groups && expected.find('x') == std::string::npos) {
            ASSERT_EQ(n, groups / 32 * 32);
        }
    }
}

// The padding writes each special character as its code and any other byte
// as itself, and stops at a byte >= 0x80 and (with LF line breaks) at an LF
// that follows no CR; it takes every whole step of 32 bytes before that.
TEST(Pad, WritesTheCodesOfSpecialCharacters) {
    using namespace pomfi::detail;
    const Accelerators* a = AcceleratorsFor(pomfi::Kernel::Avx2);
    if (a == nullptr || a->pad == nullptr) GTEST_SKIP() << "no padding on this processor";
    std::string bytes;
    for (int b = 0; b < 128; ++b) bytes += static_cast<char>(b);
    bytes += "\r\n\r\n\xC3\xA9";
    std::mt19937 rng(11);
    for (int round = 0; round < 20000; ++round) {
        const std::size_t n = rng() % 150;
        const unsigned stops = rng() % 4;  // how often LFs and bytes >= 0x80 come
        std::string text;
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t pick = rng() % (bytes.size() - (stops == 0 ? 6 : stops == 1 ? 2 : 0));
            text += bytes[pick];
        }
        const bool lfBreaks = rng() % 2 == 0, crBefore = rng() % 2 == 0;
        std::size_t stop = 0;  // where it must stop at the latest
        while (stop < n) {
            const auto b = static_cast<unsigned char>(text[stop]);
            const bool afterCR = stop > 0 ? text[stop - 1] == '\r' : crBefore;
            if (b >= 0x80 || (lfBreaks && b == '\n' && !afterCR)) break;
            ++stop;
        }
        std::string out(3 * n + 64, '\0');
        auto* to = reinterpret_cast<unsigned char*>(out.data());
        const std::size_t used = a->pad(reinterpret_cast<const unsigned char*>(text.data()), n, crBefore, lfBreaks, to);
        out.resize(static_cast<std::size_t>(to - reinterpret_cast<unsigned char*>(out.data())));
        std::string expected;
        for (std::size_t k = 0; k < used && k < n; ++k) {
            const std::uint8_t t = kTokenOfByte[static_cast<unsigned char>(text[k])];
            expected += t != kNone && t >= kFirstSpecial ? std::string(CodeOf(t)) : std::string(1, text[k]);
        }
        SCOPED_TRACE(testing::PrintToString(text) + (lfBreaks ? " lf" : "") + (crBefore ? " cr" : ""));
        ASSERT_LE(used, stop);
        ASSERT_GE(used, std::min(stop, n / 32 * 32));
        ASSERT_EQ(out, expected);
    }
}

TEST(GroupStarts, Table) {
    struct Row {
        const char* name;
        std::string letters, starts;
    } rows[] = {
        {"letter codes", "LLLLLL", "S..S.."},
        {"a special between codes", "LLL.LLL", "S..SS.."},
        {"runs in every phase", ".LLLL.LLL", "SS..SSS.."},
        {"a short run", "LL.L", "S.SS"},
        {"no letters", "....", "SSSS"},
    };
    for (const auto& r : rows) {
        std::uint64_t letters = Bits(r.letters, 'L');
        std::uint64_t expected = Bits(r.starts, 'S');
        // Past the written part: no letters, so every position starts a group.
        const std::uint64_t past = r.letters.size() >= 64 ? 0 : ~std::uint64_t{0} << r.letters.size();
        EXPECT_EQ(pomfi::detail::GroupStarts(letters), expected | past) << r.name;
    }
    std::mt19937_64 rng(1);
    for (int k = 0; k < 20000; ++k) {
        const std::uint64_t letters = rng() | rng();  // mostly letters, as in Pomfi text
        ASSERT_EQ(pomfi::detail::GroupStarts(letters), GroupStartsByLoop(letters)) << letters;
    }
}

#if defined(__x86_64__)
// Where the CRs land when LFs are widened to CR LF, the slow way: walk the
// lanes, each widened one taking two places.
std::uint64_t WidenedCRsByLoop(std::uint64_t lone) {
    std::uint64_t crs = 0;
    for (unsigned k = 0, at = 0; k < 64 && at < 64; ++k, ++at) {
        if (lone >> k & 1) crs |= std::uint64_t{1} << at++;
    }
    return crs;
}

TEST(WidenedCRs, Table) {
    if (!__builtin_cpu_supports("bmi2")) GTEST_SKIP() << "no BMI2 on this processor";
    struct Row {
        const char* name;
        std::string lone, crs;
    } rows[] = {
        {"none", "....", "...."},
        {"one", ".S..", ".S.."},
        {"two: the second moves by one", ".S.S", ".S..S"},
        {"side by side", "SS", "S.S"},
        {"across the halves", std::string(31, '.') + "S.S", std::string(31, '.') + "S..S"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(pomfi::detail::WidenedCRs(Bits(r.lone, 'S')), Bits(r.crs, 'S')) << r.name;
    std::mt19937_64 rng(2);
    for (int k = 0; k < 20000; ++k) {
        const std::uint64_t lone = rng() & rng() & rng();  // a few LFs, as in text
        ASSERT_EQ(pomfi::detail::WidenedCRs(lone), WidenedCRsByLoop(lone)) << lone;
    }
    EXPECT_EQ(pomfi::detail::WidenedCRs(~std::uint64_t{0}), 0x5555555555555555u) << "every lane: half of them fit";
}
#endif

#if defined(__x86_64__)
POMFI_AVX512 void StoreLastAtOrBelow(std::uint64_t have, std::uint8_t* out) {
    _mm512_storeu_si512(out, pomfi::detail::avx512::LastAtOrBelow(have));
}

// The prefix maximum against a plain walk over the lanes, with gaps of every
// length (a lane of `have` every k lanes, and random masks).
TEST(LastAtOrBelow, EqualsAWalk) {
    if (!pomfi::detail::CpuHasAvx512()) GTEST_SKIP() << "no AVX-512 on this processor";
    const auto check = [](std::uint64_t have) {
        std::uint8_t got[64];
        StoreLastAtOrBelow(have, got);
        std::uint8_t last = 0;
        for (unsigned k = 0; k < 64; ++k) {
            if (have >> k & 1) last = static_cast<std::uint8_t>(k + 1);
            ASSERT_EQ(got[k], last) << "have " << std::hex << have << " lane " << std::dec << k;
        }
    };
    check(0);
    check(~std::uint64_t{0});
    check(std::uint64_t{1} << 63);
    for (unsigned gap = 1; gap <= 64; ++gap) {
        std::uint64_t have = 0;
        for (unsigned k = gap - 1; k < 64; k += gap) have |= std::uint64_t{1} << k;
        check(have);
    }
    std::mt19937_64 rng(3);
    for (int k = 0; k < 2000; ++k) check(rng() & rng() & rng());
}
#endif

// The ends of runs whose lengths are not multiples of 3, and the run still
// open after 64 bytes, the slow way: a counter through the letters.
std::pair<std::uint64_t, std::uint64_t> UnevenRunEndsByLoop(std::uint64_t letters, std::uint64_t run) {
    std::uint64_t ends = 0;
    for (int k = 0; k < 64; ++k) {
        if (letters >> k & 1) {
            ++run;
        } else {
            if (run % 3 != 0) ends |= std::uint64_t{1} << k;
            run = 0;
        }
    }
    return {ends, run};
}

TEST(UnevenRunEnds, Table) {
    struct Row {
        const char* name;
        unsigned mod;  // the open run before byte 0, modulo 3
        std::string letters, ends;
    } rows[] = {
        {"runs of 4 and 1", 0, "LLLL.LLL.L.", "....S.....S"},
        {"the open run makes 6", 2, "LLLL.LLL.L.", "..........S"},
        {"the open run ends at once", 1, ".LLL.", "S...."},
        {"the open run of 3 ends at once", 0, ".LLL.", "....."},
        {"whole groups", 0, "LLL.LLLLLL..LLL", "..............."},
        {"short runs in every phase", 0, "L.LL.L.LL.", ".S..S.S..S"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(pomfi::detail::UnevenRunEnds(Bits(r.letters, 'L'), r.mod), Bits(r.ends, 'S')) << r.name;
        EXPECT_EQ(UnevenRunEndsByLoop(Bits(r.letters, 'L'), r.mod).first, Bits(r.ends, 'S')) << r.name;
    }
}

TEST(UnevenRunEnds, EqualsALoopOnRandomMasks) {
    std::mt19937_64 rng(64);
    for (int round = 0; round < 20000; ++round) {
        // Mostly letters, so that runs are long and reach the ends of the step.
        std::uint64_t letters = rng() | rng();
        if (round % 3 == 0) letters |= rng();
        if (round % 7 == 0) letters = ~std::uint64_t{0} << (round % 64);
        const std::uint64_t run = rng() % 200;
        const auto [ends, open] = UnevenRunEndsByLoop(letters, run);
        ASSERT_EQ(pomfi::detail::UnevenRunEnds(letters, static_cast<unsigned>(run % 3)), ends) << letters << " " << run;
        ASSERT_EQ(pomfi::detail::OpenRunAfter(letters, run), open) << letters << " " << run;
        ASSERT_EQ(pomfi::detail::OpenRunAfterMod3(letters, static_cast<unsigned>(run % 3)), open % 3) << letters << " " << run;
    }
}

TEST(LineBreakBytes, Table) {
    using pomfi::detail::LineBreakBytes;
    // CR LF: both bytes; a lone CR: neither; a lone LF: only with LF line breaks.
    EXPECT_EQ(LineBreakBytes(Bits("S.", 'S'), Bits(".S", 'S'), false), Bits("SS", 'S'));
    EXPECT_EQ(LineBreakBytes(Bits("S..", 'S'), Bits("..S", 'S'), false), 0u);
    EXPECT_EQ(LineBreakBytes(Bits("S..", 'S'), Bits("..S", 'S'), true), Bits("..S", 'S'));
    EXPECT_EQ(LineBreakBytes(Bits("S.", 'S'), Bits(".S", 'S'), true), Bits("SS", 'S'));
}

// The accelerators take the text they are made for: a table that is not
// usable (say, made before a table it reads) would leave all the work to
// the scalar code, and only the speed would show it.
TEST(Accelerators, TakeTheTextTheyAreMadeFor) {
    using namespace pomfi::detail;
    for (const auto kernel : {pomfi::Kernel::Avx2, pomfi::Kernel::Avx512}) {
        const Accelerators* a = AcceleratorsFor(kernel);
        if (a == nullptr) continue;
        for (const auto& corpus : pomfi::bench::Corpora()) {
            SCOPED_TRACE(std::string(corpus.name) + (kernel == pomfi::Kernel::Avx2 ? " avx2" : " avx512"));
            const std::string plain = corpus.make(8192, pomfi::bench::Eol::Lf);
            std::string pomfiText;
            {
                pomfi::StringSink sink(pomfiText);
                pomfi::PomfiEncoder encoder(pomfi::LineBreaks::Lf);
                encoder.Feed(plain, sink);
                encoder.Finish(sink);
            }
            std::string out(4 * pomfiText.size() + 64, '\0');
            const auto* p = reinterpret_cast<const unsigned char*>(plain.data());
            char* o = out.data();
            EncodeCarry encodeCarry{'a', false, true};
            EXPECT_GT(a->encode(p, plain.size(), plain.size(), o, encodeCarry), plain.size() / 2);
            o = out.data();
            // The AVX2 decoder takes text in step only.
            if (kernel == pomfi::Kernel::Avx2 && corpus.name != "prose") continue;
            // The decoder hands over at some groups that spell out line
            // breaks; several steps before that.
            DecodeCarry decodeCarry{kNone, false, true};
            EXPECT_GT(a->decode(reinterpret_cast<const unsigned char*>(pomfiText.data()), pomfiText.size(), o, decodeCarry),
                      256u);
            if (a->utf8 != nullptr) {
                EXPECT_GT(a->utf8(p, plain.size()), plain.size() / 2);
            }
        }
    }
}

}  // namespace
