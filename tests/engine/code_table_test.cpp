#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pomfi.h"

namespace {

using std::nullopt;
using std::optional;
using std::string_view;

TEST(CodeFor, GivesTheCodeOfEveryKindOfEntry) {
    struct Row {
        char32_t character;
        optional<string_view> code;
    } rows[] = {
        {U'a', "mmm"}, {U'z', "ffp"}, {U'A', "Mmm"}, {U'Z', "Ffp"},  // letter ends
        {U'e', "mpp"}, {U'E', "Mpp"}, {U'T', "Fmp"},                  // base-3 digits spelled m p f
        {U'\t', ">>>"}, {U' ', "^^^"}, {U'@', "xx$"}, {U'.', "$$x"}, {U'*', "x$x"},
        {U'1', "xx1"}, {U'9', "xx9"}, {U'0', "###"},                  // zero is not "xx0"
        {U'!', "00!"}, {U'\\', "00\\"}, {U'\'', "00'"}, {U'"', "$$v"},
        {U'\r', "x13"}, {U'\n', "x10"},
        {U'#', nullopt}, {U'&', nullopt}, {U'~', nullopt}, {U'\0', nullopt},  // ASCII without entry
        {U'é', nullopt}, {U'É', nullopt}, {U'😀', nullopt}, {0xD800, nullopt}, {0x110000, nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(pomfi::CodeFor(r.character), r.code) << static_cast<unsigned>(r.character);
}

TEST(CodeFor, EveryLetterCodeIsItsIndexInBaseThree) {
    for (int i = 0; i < 26; ++i) {
        const char digits[] = "mpf";
        const std::string lower = {digits[i / 9], digits[i / 3 % 3], digits[i % 3]};
        std::string upper = lower;
        upper[0] = static_cast<char>(upper[0] - 32);
        EXPECT_EQ(pomfi::CodeFor(static_cast<char32_t>('a' + i)), lower);
        EXPECT_EQ(pomfi::CodeFor(static_cast<char32_t>('A' + i)), upper);
    }
}

TEST(TextFor, InvertsCodeForExceptForLineBreaks) {
    for (char32_t c = 0; c < 128; ++c) {
        const auto code = pomfi::CodeFor(c);
        if (!code) continue;
        const std::string expected = c == U'\r' ? "x13" : c == U'\n' ? "x10" : std::string(1, static_cast<char>(c));
        EXPECT_EQ(pomfi::TextFor(*code), expected) << *code;
    }
}

TEST(TextFor, MatchesExactlyAndCaseSensitively) {
    struct Row {
        string_view code;
        optional<string_view> text;
    } rows[] = {
        {"mmm", "a"}, {"Mmm", "A"},
        {"MMM", nullopt}, {"mMm", nullopt}, {"mmM", nullopt},  // normalising is the decoder's job
        {"fff", nullopt}, {"Fff", nullopt},                    // index 26: past z
        {"x13", "x13"}, {"x10", "x10"},                       // line breaks decode to their codes
        {"xx0", nullopt}, {"$$V", nullopt},
        {"", nullopt}, {"mm", nullopt}, {"mmmm", nullopt},     // only three characters can be a code
        {"\xE2\x82\xAC", nullopt},                             // one character in three bytes
    };
    for (const auto& r : rows) EXPECT_EQ(pomfi::TextFor(r.code), r.text) << r.code;
}

TEST(FoldLineBreaks, FoldsOnlyTheCrLfPair) {
    struct Row {
        string_view in, out;
    } rows[] = {
        {"x13x10x13x10", "\r\n\r\n"},
        {"x10x13", "x10x13"},        // wrong order
        {"ax13b", "ax13b"},          // lone codes stay
        {"x13x13x10", "x13\r\n"},    // the search resumes, matches never overlap
        {"x13x1x13x10", "x13x1\r\n"},
        {"", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(pomfi::FoldLineBreaks(r.in), r.out) << r.in;
}

TEST(CheckUtf8, FindsTheFirstBadByteAndCutShortTails) {
    struct Row {
        string_view bytes;
        std::size_t valid;
        bool incomplete;
    } rows[] = {
        {"plain", 5, false},
        {"caf\xC3\xA9", 5, false},
        {"ab\xE2\x82", 2, true},            // a euro sign cut short
        {"ab\xE2\x82x", 2, false},          // ... and then broken
        {"\xC0\xAF", 0, false},             // overlong
        {"\xED\xA0\x80", 0, false},         // surrogate
        {"\xF4\x90\x80\x80", 0, false},     // above U+10FFFF
        {"0123456789\xFF", 10, false},      // after the eight-at-a-time loop
    };
    for (const auto& r : rows) {
        const auto check = pomfi::CheckUtf8(r.bytes);
        EXPECT_EQ(check.validPrefix, r.valid) << r.bytes;
        EXPECT_EQ(check.incompleteTail, r.incomplete) << r.bytes;
    }
    // Each row after well-formed text of every length up to a vector step
    // and more (two-, three- and four-byte characters), and before more of it
    // unless the row ends cut short: every kernel finds the same byte.
    const std::string pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", " "};
    for (const auto kernel : {pomfi::Kernel::Scalar, pomfi::Kernel::Avx2, pomfi::Kernel::Avx512}) {
        const pomfi::ScopedKernel use(kernel);
        if (!use.Available()) continue;
        std::string before;
        for (int k = 0; before.size() < 140; ++k) {
            before += pieces[k * 7 % 5];
            for (const auto& r : rows) {
                const std::string after = r.incomplete ? "" : std::string(80, 'z') + "\xE2\x82\xAC";
                const std::string text = before + std::string(r.bytes) + after;
                const bool whole = r.valid == r.bytes.size() && !r.incomplete;
                const auto check = pomfi::CheckUtf8(text);
                ASSERT_EQ(check.validPrefix, whole ? text.size() : before.size() + r.valid) << before.size() << " " << r.bytes;
                ASSERT_EQ(check.incompleteTail, r.incomplete) << before.size() << " " << r.bytes;
            }
        }
    }
}

}  // namespace
