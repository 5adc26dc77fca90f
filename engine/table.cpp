/*
 * Builds the code table and the lookup tables derived from it, then implements the whole-text
 * functions and the sinks on them. MakeTable stores the lower-case letters, then the upper-case
 * ones, then the 32 special characters from kFirstSpecial. kTokenOfByte inverts it by byte.
 * TokenOfCode turns a three-byte group back into a token: letters are computed from their code
 * digits and specials are found through the kSpecialCodes hash. kGroupTokens precomputes
 * TokenOfCode for each first byte and each class of lower-cased second and third bytes. Pad,
 * UnPad, FoldLineBreaks and CheckUtf8 each work on a whole text in one pass.
 */
#include "table.h"

#include "accelerators.h"
#include "pomfi.h"

#include <algorithm>
#include <utility>

namespace pomfi::detail {
namespace {

constexpr std::array<Entry, kTokens> MakeTable() {
    std::array<Entry, kTokens> t{};
    for (int i = 0; i < 26; ++i) {
        // The letter's index is written in base three, most significant digit first; for 'f'
        // (index 5) the digits are 0, 1, 2.
        const char code[3] = {kCodeDigits[i / 9], kCodeDigits[i / 3 % 3], kCodeDigits[i % 3]};
        t[i] = {static_cast<char>('a' + i), {code[0], code[1], code[2]}};
        // Subtracting 32 upper-cases the ASCII first character only; the other two stay as they
        // are.
        t[26 + i] = {static_cast<char>('A' + i), {static_cast<char>(code[0] - 32), code[1], code[2]}};
    }
    // The special characters in table order; the order is the one the
    // whole-text replacements of Pad and UnPad visit them in.
    constexpr Entry specials[32] = {
        {'\t', {'>', '>', '>'}}, {' ', {'^', '^', '^'}}, {'@', {'x', 'x', '$'}}, {'.', {'$', '$', 'x'}},
        {'*', {'x', '$', 'x'}},  {'1', {'x', 'x', '1'}}, {'2', {'x', 'x', '2'}}, {'3', {'x', 'x', '3'}},
        {'4', {'x', 'x', '4'}},  {'5', {'x', 'x', '5'}}, {'6', {'x', 'x', '6'}}, {'7', {'x', 'x', '7'}},
        {'8', {'x', 'x', '8'}},  {'9', {'x', 'x', '9'}}, {'0', {'#', '#', '#'}}, {'!', {'0', '0', '!'}},
        {'?', {'0', '0', '?'}},  {',', {'0', '0', ','}}, {'\\', {'0', '0', '\\'}}, {'/', {'0', '0', '/'}},
        {'(', {'0', '0', '('}},  {')', {'0', '0', ')'}}, {':', {'0', '0', ':'}}, {';', {'0', '0', ';'}},
        {'_', {'0', '0', '_'}},  {'-', {'0', '0', '-'}}, {'+', {'0', '0', '+'}}, {'=', {'0', '0', '='}},
        {'\'', {'0', '0', '\''}}, {'"', {'$', '$', 'v'}}, {'\r', {'x', '1', '3'}}, {'\n', {'x', '1', '0'}},
    };
    // The specials follow the 52 letter entries in the order listed, so the last two tokens are CR
    // and LF.
    for (int i = 0; i < 32; ++i) t[kFirstSpecial + i] = specials[i];
    return t;
}

constexpr std::array<std::uint8_t, 256> MakeTokenOfByte(const std::array<Entry, kTokens>& table) {
    std::array<std::uint8_t, 256> m{};
    for (auto& v : m) v = kNone;
    // Each character in the table is distinct, so every byte maps to at most one token; all other
    // bytes keep kNone.
    for (int i = 0; i < kTokens; ++i) m[static_cast<unsigned char>(table[i].character)] = static_cast<std::uint8_t>(i);
    return m;
}

}  // namespace

constinit const std::array<Entry, kTokens> kTable = MakeTable();
constinit const std::array<std::uint8_t, 256> kTokenOfByte = MakeTokenOfByte(MakeTable());

namespace {

// Computed at compile time, so that the accelerators' tables, made at
// start-up in other files, can read it.
constexpr SpecialCodes MakeSpecialCodes(const std::array<Entry, kTokens>& table) {
    SpecialCodes h;
    // Tries multipliers m1 and m2 from 1 to 63 until (c0 + m1*c1 + m2*c2) mod 64 gives every
    // special code its own slot among 64. Both loops stop on the first pair that works, and m1 and
    // m2 are recorded before the loop increments them. If no pair works, found stays false.
    for (unsigned m1 = 1; m1 < 64 && !h.found; ++m1) {
        for (unsigned m2 = 1; m2 < 64 && !h.found; ++m2) {
            h.token.fill(kNone);
            h.found = true;
            for (int t = kFirstSpecial; t < kTokens && h.found; ++t) {
                const char* c = table[static_cast<std::size_t>(t)].code;
                const unsigned slot = (static_cast<unsigned char>(c[0]) + m1 * static_cast<unsigned char>(c[1]) +
                                       m2 * static_cast<unsigned char>(c[2])) & 63;
                // A slot that is already taken is a collision, which ends this attempt; the next
                // attempt refills every slot with kNone.
                h.found = h.token[slot] == kNone;
                h.token[slot] = static_cast<std::uint8_t>(t);
            }
            h.m1 = m1;
            h.m2 = m2;
        }
    }
    return h;
}

}  // namespace

constinit const SpecialCodes kSpecialCodes = MakeSpecialCodes(MakeTable());

std::uint8_t TokenOfCode(unsigned char a, unsigned char b, unsigned char c) {
    const int d1 = CodeDigit(b), d2 = CodeDigit(c);
    // Code digits in the second and third place mean a letter code. An upper-case first byte is
    // lowered and offsets the token by 26. Three base-three digits give 27 combinations, and the
    // highest (2, 2, 2, which is 26) has no letter, so it yields kNone.
    if (d1 >= 0 && d2 >= 0) {
        int d0 = CodeDigit(a), base = 0;
        if (d0 < 0 && a >= 'A' && a <= 'Z') {
            d0 = CodeDigit(static_cast<unsigned char>(a + 32));
            base = 26;
        }
        const int n = d0 * 9 + d1 * 3 + d2;
        return (d0 >= 0 && n < 26) ? static_cast<std::uint8_t>(base + n) : kNone;
    }
    auto is = [&](int t) {
        const char* k = kTable[t].code;
        return k[0] == static_cast<char>(a) && k[1] == static_cast<char>(b) && k[2] == static_cast<char>(c);
    };
    // A group that is no code can still hash to an occupied slot, so all three bytes are compared
    // with the slot's code. Without a hash, the 32 specials are scanned in order.
    if (kSpecialCodes.found) {
        const std::uint8_t t = kSpecialCodes.token[SpecialSlot(a, b, c)];
        return t != kNone && is(t) ? t : kNone;
    }
    for (int t = kFirstSpecial; t < kTokens; ++t)
        if (is(t)) return static_cast<std::uint8_t>(t);
    return kNone;
}

namespace {

GroupTokens MakeGroupTokens() {
    GroupTokens g{};
    g.pairClass.fill(GroupTokens::kNoPair);
    g.token.fill(kNone);
    // A representative lower-cased pair of each class.
    std::array<std::pair<unsigned char, unsigned char>, 64> pairs{};
    // Classes 0 to 8 are the nine pairs of code digits that end letter codes. Each further
    // distinct lower-cased pair taken from a special code adds a class. If the classes run out,
    // the tables are returned with usable left false.
    unsigned classes = 9;
    for (unsigned d = 0; d < 9; ++d)
        pairs[d] = {static_cast<unsigned char>(kCodeDigits[d / 3]), static_cast<unsigned char>(kCodeDigits[d % 3])};
    for (int t = kFirstSpecial; t < kTokens; ++t) {
        const auto pair = std::make_pair(static_cast<unsigned char>(AsciiLower(static_cast<unsigned char>(kTable[t].code[1]))),
                                         static_cast<unsigned char>(AsciiLower(static_cast<unsigned char>(kTable[t].code[2]))));
        if (std::find(pairs.begin(), pairs.begin() + classes, pair) != pairs.begin() + classes) continue;
        if (classes == GroupTokens::kNoPair) return g;  // not usable
        pairs[classes++] = pair;
    }
    for (unsigned b = 0; b < 128; ++b) {
        for (unsigned c = 0; c < 128; ++c) {
            const auto pair = std::make_pair(static_cast<unsigned char>(AsciiLower(b)), static_cast<unsigned char>(AsciiLower(c)));
            const auto found = std::find(pairs.begin(), pairs.begin() + classes, pair);
            // pairClass is indexed by b | c << 8 for ASCII b and c, and gives the class of the
            // lower-cased pair. Pairs in no class keep kNoPair.
            if (found != pairs.begin() + classes) g.pairClass[b | c << 8] = static_cast<std::uint8_t>(found - pairs.begin());
        }
    }
    for (unsigned a = 0; a < 128; ++a)
        for (unsigned k = 0; k < classes; ++k)
            g.token[a << 6 | k] = TokenOfCode(static_cast<unsigned char>(a), pairs[k].first, pairs[k].second);
    g.usable = true;
    return g;
}

}  // namespace

const GroupTokens kGroupTokens = MakeGroupTokens();

void TrimSpaces(std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Text that is empty or all spaces becomes empty. Otherwise the tail is erased before the
    // head, so that the index from find_last_not_of is still valid.
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
}

}  // namespace pomfi::detail

namespace pomfi {

using namespace detail;

std::optional<std::string_view> CodeFor(char32_t Character) {
    // Only ASCII characters have codes, which also keeps the index inside kTokenOfByte.
    if (Character >= 0x80) return std::nullopt;
    const std::uint8_t t = kTokenOfByte[Character];
    if (t == kNone) return std::nullopt;
    return CodeOf(t);
}

std::optional<std::string_view> TextFor(std::string_view Code) {
    if (Code.size() != 3) return std::nullopt;
    const std::uint8_t t = TokenOfCode(static_cast<unsigned char>(Code[0]), static_cast<unsigned char>(Code[1]),
                                       static_cast<unsigned char>(Code[2]));
    if (t == kNone) return std::nullopt;
    return TextOf(t);
}

std::string FoldLineBreaks(std::string_view Text) {
    constexpr std::string_view pair = "x13x10";
    std::string out;
    out.reserve(Text.size());
    std::size_t from = 0;
    // Each search restarts after the whole match, so matches never overlap: "x13x13x10" keeps the
    // first "x13" and turns the rest into CR LF.
    for (std::size_t at; (at = Text.find(pair, from)) != std::string_view::npos; from = at + pair.size()) {
        out.append(Text.substr(from, at - from));
        out.append("\r\n");
    }
    out.append(Text.substr(from));
    return out;
}

std::string Pad(std::string_view Text) {
    // Special characters are ASCII and no byte of a multi-byte sequence is, so
    // a byte-by-byte substitution is the character-by-character one.
    std::string out;
    out.reserve(Text.size() + Text.size() / 2);
    for (const char ch : Text) {
        const std::uint8_t t = kTokenOfByte[static_cast<unsigned char>(ch)];
        if (t != kNone && t >= kFirstSpecial)
            out.append(CodeOf(t));
        else
            out.push_back(ch);
    }
    return out;
}

std::string UnPad(std::string_view Text) {
    std::string grouped;
    grouped.reserve(Text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(Text.data());
    const std::size_t n = Text.size();
    std::size_t i = 0;
    while (i < n) {
        // One group: up to three characters.
        std::size_t end = i, chars = 0;
        bool ascii = true;
        // A group holds three characters. A byte that starts no well-formed sequence counts as one
        // character of its own.
        while (chars < 3 && end < n) {
            const int len = Utf8Status(s + end, n - end);
            if (s[end] >= 0x80) ascii = false;
            end += len > 0 ? static_cast<std::size_t>(len) : 1;
            ++chars;
        }
        const std::uint8_t t = (chars == 3 && ascii) ? TokenOfCode(s[i], s[i + 1], s[i + 2]) : kNone;
        // Only a full, all-ASCII group decodes. Stopping below kCR keeps the CR and LF codes as
        // text for the fold: "^^^x13x10" gives a space and then CR LF.
        if (t != kNone && t >= kFirstSpecial && t < kCR)
            grouped.push_back(kTable[t].character);
        else
            grouped.append(Text.substr(i, end - i));
        i = end;
    }
    return FoldLineBreaks(grouped);
}

Utf8Check CheckUtf8(std::string_view Bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(Bytes.data());
    const std::size_t n = Bytes.size();
    const Utf8Fn accelerator = ActiveAccelerators().utf8;
    // The accelerator returns a prefix it has already checked, and the loop below continues from
    // there.
    std::size_t i = accelerator != nullptr ? accelerator(s, n) : 0;
    while (i < n) {
        // Eight ASCII bytes at a time while there are any.
        while (i + 8 <= n) {
            std::uint64_t w;
            __builtin_memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        const int len = Utf8Status(s + i, n - i);
        // A status of 0 means a sequence cut short by the end; a negative status means a malformed
        // byte at i.
        if (len <= 0) return {i, len == 0};
        i += static_cast<std::size_t>(len);
    }
    return {n, false};
}

char* StringSink::Reserve(std::size_t n) {
    // base_ records where this reservation starts, so that Commit keeps only the first k of its
    // bytes. A Commit therefore belongs to the Reserve just before it. Growing to at least double
    // the capacity keeps repeated reservations amortised.
    base_ = out_.size();
    if (out_.capacity() < base_ + n) out_.reserve(std::max(base_ + n, out_.capacity() * 2));
    out_.resize(base_ + n);
    return out_.data() + base_;
}

void StringSink::Commit(std::size_t k) { out_.resize(base_ + k); }

namespace detail {
char* AppendSink::Reserve(std::size_t n) {
    // One scratch buffer is reused and replaced only when a larger size is asked for; its contents
    // are not carried over when it is replaced.
    if (n > size_) {
        scratch_ = std::make_unique_for_overwrite<char[]>(n);
        size_ = n;
    }
    return scratch_.get();
}
}  // namespace detail

}  // namespace pomfi
