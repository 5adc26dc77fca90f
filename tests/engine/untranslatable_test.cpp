// The finder of untranslatable text: a table of cases, the reference model on
// random texts, and every way of cutting a text into pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pomfi.h"
#include "reference.h"

namespace {

using namespace std::string_literals;
using pomfi::reference::Place;
using Direction = pomfi::UntranslatableFinder::Direction;

Place AsPlace(const pomfi::Untranslatable& u) {
    const char kind = u.kind == pomfi::Untranslatable::Kind::NoCode     ? 'c'
                      : u.kind == pomfi::Untranslatable::Kind::NotPomfi ? 'n'
                                                                        : 'r';
    return {kind, u.position, u.length, u.line, u.column, static_cast<std::uint32_t>(u.character), u.badByte};
}

struct Collect final : pomfi::UntranslatableFinder::Listener {
    std::vector<Place> places;
    void Found(const pomfi::Untranslatable& u) override { places.push_back(AsPlace(u)); }
};

// What the finder says about `text` fed in pieces of `piece` bytes (0: whole).
struct Findings {
    std::vector<Place> listed;    // with a listener
    std::uint64_t count;          // without one
    std::uint64_t runs;           // without one
    std::optional<Place> first;   // without one
};

// What the finders find in `text` fed in pieces of `piece` bytes (0: whole).
// With `wellFormed` the text is well-formed UTF-8, and each piece goes
// through FeedWellFormed and is made long enough to end where a character ends.
Findings Find(std::string_view text, Direction direction, std::size_t piece = 0, bool wellFormed = false) {
    Collect each;
    pomfi::UntranslatableFinder listing(direction, &each), counting(direction);
    const std::size_t step = piece == 0 ? std::max<std::size_t>(text.size(), 1) : piece;
    for (std::size_t at = 0, end; at < text.size(); at = end) {
        end = std::min(text.size(), at + step);
        if (wellFormed) {
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
            listing.FeedWellFormed(text.substr(at, end - at));
            counting.FeedWellFormed(text.substr(at, end - at));
        } else {
            listing.Feed(text.substr(at, end - at));
            counting.Feed(text.substr(at, end - at));
        }
    }
    listing.Finish();
    counting.Finish();
    EXPECT_EQ(listing.Count(), each.places.size());
    Findings f{each.places, counting.Count(), counting.LetterRuns(), std::nullopt};
    if (counting.First()) f.first = AsPlace(*counting.First());
    return f;
}

std::ptrdiff_t Runs(const std::vector<Place>& places) {
    return std::count_if(places.begin(), places.end(), [](const Place& p) { return p.kind == 'r'; });
}

std::string Printable(std::string_view s) {
    std::string out;
    for (const unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Checks everything the finder says about `text` against the model: the list,
// the count and the first, one-shot and in pieces of every size up to `maxPiece`.
void ExpectAsModel(std::string_view text, Direction direction, std::size_t maxPiece) {
    SCOPED_TRACE("text: \"" + Printable(text) + "\"");
    const auto model = pomfi::reference::Untranslatable(text, direction == Direction::ToEnglish);
    for (std::size_t piece = 0; piece <= maxPiece; ++piece) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        const Findings f = Find(text, direction, piece);
        ASSERT_EQ(f.listed, model);
        ASSERT_EQ(f.count, model.size());
        ASSERT_EQ(f.runs, static_cast<std::uint64_t>(Runs(model)));
        ASSERT_EQ(f.first.has_value(), !model.empty());
        if (f.first) {
            ASSERT_EQ(*f.first, model.front());
        }
    }
}

struct Case {
    const char* name;
    Direction direction;
    std::string text;
    std::vector<Place> expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FinderCases : public ::testing::TestWithParam<Case> {};

TEST_P(FinderCases, FindsWhatTheModelFinds) {
    const Case& c = GetParam();
    const auto found = Find(c.text, c.direction).listed;
    EXPECT_EQ(found, c.expected);
    ExpectAsModel(c.text, c.direction, c.text.size());
}

constexpr Direction kToPomfi = Direction::ToPomfi;
constexpr Direction kToEnglish = Direction::ToEnglish;

// kind, position, length, line, column, character, bad byte
INSTANTIATE_TEST_SUITE_P(
    Table, FinderCases,
    ::testing::Values(
        Case{"ToPomfiCleanText", kToPomfi, "  This is located on route 42.\r\n\t(\"x\") @ *1 = -2/3; _!?,\\:'  ", {}},
        Case{"ToPomfiHashRepeatsTheCodeBefore", kToPomfi, "a#b", {{'c', 1, 1, 1, 2, '#', false}}},
        Case{"ToPomfiEveryKindOfCharacterWithoutCode", kToPomfi, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"s + '\0' + "~",
             {{'c', 0, 1, 1, 1, 0xE9, false}, {'c', 1, 1, 1, 2, 0x20AC, false}, {'c', 2, 1, 1, 3, 0x1F600, false},
              {'c', 3, 1, 1, 4, 0, false}, {'c', 4, 1, 1, 5, '~', false}}},
        Case{"ToPomfiLinesAndColumnsCountCharacters", kToPomfi, "ab\ncd\r\n\xC3\xA9\xC3\xA9#",
             {{'c', 7, 1, 3, 1, 0xE9, false}, {'c', 8, 1, 3, 2, 0xE9, false}, {'c', 9, 1, 3, 3, '#', false}}},
        Case{"ToPomfiIllFormedBytesAreOneCharacterEach", kToPomfi, "a\xED\xA0\x80" "b\xE2\x82",
             {{'c', 1, 1, 1, 2, 0xED, true}, {'c', 2, 1, 1, 3, 0xA0, true}, {'c', 3, 1, 1, 4, 0x80, true},
              {'c', 5, 1, 1, 6, 0xE2, true}, {'c', 6, 1, 1, 7, 0x82, true}}},
        Case{"ToPomfiLongCleanStretchThenOne", kToPomfi, std::string(37, 'x') + "\n" + std::string(20, 'y') + "$",
             {{'c', 58, 1, 2, 21, '$', false}}},
        Case{"ToEnglishCleanText", kToEnglish, "Fmpmfpmfffmm mfffmm pmfppfmmfmmmfmpmppmpm ppfppp pffppffmffmpmpp 42.\r\n", {}},
        Case{"ToEnglishHashShiftsTheGroups", kToEnglish, "mmm#mmp", {{'n', 3, 1, 1, 4, '#', false}}},
        Case{"ToEnglishOtherLettersAreNotPomfi", kToEnglish, "mmmx10mmp", {{'n', 3, 1, 1, 4, 'x', false}}},
        Case{"ToEnglishRunOfFour", kToEnglish, "mmm mmpp mmm", {{'r', 4, 4, 1, 5, 0, false}}},
        Case{"ToEnglishRunsAtBothEnds", kToEnglish, "MP.mpmfp\nmmmmm",
             {{'r', 0, 2, 1, 1, 0, false}, {'r', 3, 5, 1, 4, 0, false}, {'r', 9, 5, 2, 1, 0, false}}},
        Case{"ToEnglishRunEndedByCharacterWithoutCode", kToEnglish, "mpmp\xC3\xA9pp",
             {{'r', 0, 4, 1, 1, 0, false}, {'n', 4, 1, 1, 5, 0xE9, false}, {'r', 5, 2, 1, 6, 0, false}}},
        Case{"ToEnglishLongRunAcrossSteps", kToEnglish, std::string(40, 'm') + " " + std::string(39, 'f'),
             {{'r', 0, 40, 1, 1, 0, false}}},
        Case{"ToEnglishPlainEnglish", kToEnglish, "Text1",
             {{'n', 0, 1, 1, 1, 'T', false}, {'n', 1, 1, 1, 2, 'e', false}, {'n', 2, 1, 1, 3, 'x', false},
              {'n', 3, 1, 1, 4, 't', false}}},
        Case{"EmptyText", kToEnglish, "", {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Pieces of random texts: runs of code letters of every length, special
// characters, letters without a place in Pomfi text, characters without a
// code, multibyte and ill-formed sequences, line breaks.
std::string RandomText(std::mt19937& rng, int maxPieces) {
    static const std::vector<std::string> pieces = {
        "m", "p", "f", "M", "P", "F", "mpf", "Mmm", "fffppp", "mmmmmmmmmmmmmmmmmm", " ", "  ", ".", "\t", "\r\n",
        "\n", "\r", "1", "0", "!", "x", "e", "T", "#", "~", "$", "^", std::string(1, '\0'), "\xC3\xA9",
        "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xE6\x96\x87", "\xFF", "\x80", "\xE2\x82", "\xED\xA0\x80",
        "\xF0\x9F\x98", "\xF4\x90\x80\x80", "\xC0\xAF", "The quick brown fox. ", "Mfpmpppmfpmfppf, Fppppfpffpmfmpm!"};
    std::uniform_int_distribution<int> count(0, maxPieces);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string s;
    for (int n = count(rng); n > 0; --n) s += pieces[pick(rng)];
    return s;
}

TEST(Finder, AgreesWithTheModelOnRandomTextsInPiecesOfEverySize) {
    std::mt19937 rng(20261213);
    for (int round = 0; round < 300; ++round) {
        const std::string text = RandomText(rng, 24);
        ExpectAsModel(text, kToPomfi, 12);
        ExpectAsModel(text, kToEnglish, 12);
        if (HasFatalFailure()) return;
    }
}

// Long texts take the counting loops through many eight-byte steps after the
// first place, with every cut between pieces of a few sizes.
TEST(Finder, CountsLongTextsAsTheModelDoes) {
    std::mt19937 rng(7);
    for (int round = 0; round < 30; ++round) {
        std::string text(1, '#');
        text += RandomText(rng, 300);
        for (const Direction d : {kToPomfi, kToEnglish}) {
            const auto model = pomfi::reference::Untranslatable(text, d == kToEnglish);
            for (const std::size_t piece : {0, 1, 2, 3, 5, 7, 8, 9, 64}) {
                const Findings f = Find(text, d, piece);
                ASSERT_EQ(f.count, model.size()) << Printable(text) << " in pieces of " << piece;
                ASSERT_EQ(f.runs, static_cast<std::uint64_t>(Runs(model)));
                ASSERT_EQ(f.listed, model) << Printable(text) << " in pieces of " << piece;
            }
        }
    }
}

// The accelerated kernels against the scalar finder: each case at every
// offset of two 64-byte steps, after clean text (the finder still looks for
// the first place) and after a place at the very start (it only counts), one-
// shot and in pieces of sizes that let the accelerators run.
struct KernelCase {
    const char* name;
    Direction direction;
    std::string text;
};

// `length` bytes of clean text (for either way): "mpf Fmp" lines, then spaces.
std::string CleanText(std::size_t length) {
    const std::string unit = "mpf Fmp\r\n";
    std::string s;
    while (s.size() + unit.size() <= length) s += unit;
    s.resize(length, ' ');
    return s;
}

// A stray continuation byte right after a character that the last 64-byte
// step of a vector finder ends inside, at every place near the text's end.
// The place at the start makes the finders count from there on.
TEST(Finder, EveryKernelCountsAContinuationByteAfterTheLastStep) {
    for (const char* character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        for (std::size_t length = 120; length < 200; ++length) {
            const std::string text = std::string("#").append(CleanText(length)).append(character).append("\x80");
            SCOPED_TRACE(std::to_string(length) + " bytes before " + std::to_string(std::strlen(character)));
            std::uint64_t counts[3] = {};
            int k = 0;
            for (const pomfi::Kernel kernel : {pomfi::Kernel::Scalar, pomfi::Kernel::Avx2, pomfi::Kernel::Avx512}) {
                const pomfi::ScopedKernel chosen(kernel);
                pomfi::UntranslatableFinder finder(pomfi::UntranslatableFinder::Direction::ToPomfi);
                finder.Feed(text);
                finder.Finish();
                counts[k++] = finder.Count();
            }
            EXPECT_EQ(counts[0], 3u);
            EXPECT_EQ(counts[1], counts[0]);
            EXPECT_EQ(counts[2], counts[0]);
        }
    }
}

// Pomfi text many steps long whose runs of letters are of every length from 1
// to 9: the counting loops take runs that start anywhere in long stretches of
// steps, checked and as well-formed text.
TEST(Finder, EveryKernelCountsRunsInLongPomfiTextsAsTheScalarFinder) {
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> length(1, 9), letter(0, 5), gap(0, 3);
    for (int round = 0; round < 20; ++round) {
        std::string text = "#";
        while (text.size() < 5000) {
            for (int n = length(rng); n > 0; --n) text += "mpfMPF"[letter(rng)];
            text += " .\n,"[gap(rng)];
        }
        Findings scalar;
        {
            pomfi::ScopedKernel k(pomfi::Kernel::Scalar);
            scalar = Find(text, kToEnglish);
        }
        for (const pomfi::Kernel kernel : {pomfi::Kernel::Avx2, pomfi::Kernel::Avx512}) {
            pomfi::ScopedKernel k(kernel);
            if (!k.Available()) continue;
            for (const std::size_t piece : {0, 1000}) {
                for (const bool wellFormed : {false, true}) {
                    const Findings f = Find(text, kToEnglish, piece, wellFormed);
                    ASSERT_EQ(f.count, scalar.count) << "round " << round << ", pieces of " << piece;
                    ASSERT_EQ(f.runs, scalar.runs) << "round " << round << ", pieces of " << piece;
                }
            }
        }
    }
}

TEST(Finder, EveryKernelFindsWhatTheScalarFinderFinds) {
    const std::string m64(64, 'm');
    const KernelCase cases[] = {
        {"hash", kToPomfi, "#"},
        {"two-byte", kToPomfi, "\xC3\xA9"},
        {"three-byte", kToPomfi, "\xE2\x82\xAC"},
        {"four-byte", kToPomfi, "\xF0\x9F\x98\x80"},
        {"CJK words", kToPomfi, "\xE4\xB8\xAD\xE6\x96\x87 ab \xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD"},
        {"accents in a row", kToPomfi, std::string(40, ' ') + "\xC3\xA9\xC3\xA4\xC3\x9F\xC3\xA7" + "x\n#"},
        {"byte outside UTF-8", kToPomfi, "\xFF"},
        {"stray continuation byte", kToPomfi, "a\x80" "b"},
        {"sequence cut short", kToPomfi, "\xE2\x82 "},
        {"surrogate", kToPomfi, "\xED\xA0\x80"},
        {"overlong", kToPomfi, "\xC0\xAF"},
        {"NUL", kToPomfi, std::string("a\0b", 3)},
        {"places on later lines", kToPomfi, "a\n\nb#\r\n<c>"},
        {"one letter", kToEnglish, "m"},
        {"two letters", kToEnglish, "Mp"},
        {"four letters", kToEnglish, "mpfm"},
        {"six letters", kToEnglish, "mpfmpf"},
        {"64 letters", kToEnglish, m64},
        {"65 letters", kToEnglish, m64 + "p"},
        {"66 letters", kToEnglish, m64 + "pf"},
        {"line break text", kToEnglish, "x10"},
        {"hash", kToEnglish, "#"},
        {"letters then an accent", kToEnglish, "mp\xC3\xA9"},
        {"letters then a bad byte", kToEnglish, "mpfm\xFF"},
        {"four-byte after a run", kToEnglish, "mpfmp\xF0\x9F\x98\x80mpf"},
        {"runs across lines", kToEnglish, "mp\nmpfm\r\nfff"},
    };
    constexpr pomfi::Kernel kAllKernels[] = {pomfi::Kernel::Scalar, pomfi::Kernel::Avx2, pomfi::Kernel::Avx512};
    for (const KernelCase& c : cases) {
        for (std::size_t offset = 0; offset < 128; ++offset) {
            for (const char* lead : {"", "#"}) {
                std::string text = lead + CleanText(offset) + c.text + CleanText(192);
                if (c.direction == kToEnglish && *lead != '\0') text[0] = 'x';
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(offset) + (*lead ? " after a place" : ""));
                for (const std::size_t piece : {0, 67, 100}) {
                    Findings scalar, accelerated;
                    {
                        pomfi::ScopedKernel k(pomfi::Kernel::Scalar);
                        scalar = Find(text, c.direction, piece);
                    }
                    // A well-formed text is also read as such, by every kernel.
                    const bool wellFormed = pomfi::CheckUtf8(text).validPrefix == text.size();
                    for (const pomfi::Kernel kernel : kAllKernels) {
                        pomfi::ScopedKernel k(kernel);
                        if (!k.Available()) continue;
                        for (const bool asWellFormed : {false, true}) {
                            if (asWellFormed ? !wellFormed : kernel == pomfi::Kernel::Scalar) continue;
                            accelerated = Find(text, c.direction, piece, asWellFormed);
                            const auto where = ::testing::Message() << "pieces of " << piece << (asWellFormed ? ", well-formed" : "");
                            ASSERT_EQ(accelerated.listed, scalar.listed) << where;
                            ASSERT_EQ(accelerated.count, scalar.count) << where;
                            ASSERT_EQ(accelerated.runs, scalar.runs) << where;
                            ASSERT_EQ(accelerated.first, scalar.first) << where;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
