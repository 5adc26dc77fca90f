// The code table as the translators use it: tokens, their codes and their texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pomfi.h"

namespace pomfi::detail {

// A token is one entry of the code table: 0-25 the lower-case letters, 26-51
// the upper-case letters, 52-83 the special characters in table order.
inline constexpr int kTokens = 84;
inline constexpr std::uint8_t kNone = 0xFF;  // no token
inline constexpr std::uint8_t kFirstSpecial = 52;
inline constexpr std::uint8_t kTab = 52;
inline constexpr std::uint8_t kSpace = 53;
inline constexpr std::uint8_t kCR = 82;  // the two line-break tokens come last
inline constexpr std::uint8_t kLF = 83;

struct Entry {
    char character;      // the character, always ASCII
    char code[3];        // its code
};

// All 84 entries, indexed by token.
extern const std::array<Entry, kTokens> kTable;

// Token of an ASCII character, or kNone; every byte >= 0x80 maps to kNone.
extern const std::array<std::uint8_t, 256> kTokenOfByte;

// True for the 32 special characters (ASCII only).
inline bool IsSpecialByte(unsigned char b) { return kTokenOfByte[b] != kNone && kTokenOfByte[b] >= kFirstSpecial; }

// The digits letter codes are written with (0, 1, 2): a letter's code is its
// number in base 3, most significant digit first. Every table of letter codes
// (the code table's and the decoders') is made from these.
inline constexpr std::array<char, 3> kCodeDigits = {'m', 'p', 'f'};

// The digit a lower-case code character stands for, or -1.
inline constexpr std::array<std::int8_t, 256> kDigitOfByte = [] {
    std::array<std::int8_t, 256> d{};
    d.fill(-1);
    for (int k = 0; k < 3; ++k) d[static_cast<unsigned char>(kCodeDigits[static_cast<std::size_t>(k)])] = static_cast<std::int8_t>(k);
    return d;
}();

inline int CodeDigit(unsigned char c) { return kDigitOfByte[c]; }

// The special codes by hash: SpecialSlot(a, b, c) = (a + m1 b + m2 c) & 63 is
// the one slot whose token's code may be a b c. The multipliers are found
// once from the table, so that no two special codes share a slot (`found`
// is false if none were: TokenOfCode then searches the table).
struct SpecialCodes {
    unsigned m1 = 0, m2 = 0;
    std::array<std::uint8_t, 64> token{};  // kNone for an empty slot
    bool found = false;
};
extern const SpecialCodes kSpecialCodes;

inline unsigned SpecialSlot(unsigned a, unsigned b, unsigned c) {
    return (a + kSpecialCodes.m1 * b + kSpecialCodes.m2 * c) & 63;
}

// The token whose code is exactly a b c (case-sensitive), or kNone.
std::uint8_t TokenOfCode(unsigned char a, unsigned char b, unsigned char c);

// Every group of three ASCII characters looked up in two steps: the second
// and third characters, in either case, make a pair class (one of the nine
// digit pairs of the letter codes, one of the pairs that end a special code,
// or kNoPair), and the first character with the class gives the token. So
// TokenOfGroup(a, b, c) is TokenOfCode(a, AsciiLower(b), AsciiLower(c)).
struct GroupTokens {
    static constexpr std::uint8_t kNoPair = 63;
    std::array<std::uint8_t, 128 * 256> pairClass;  // by b | c << 8
    std::array<std::uint8_t, 128 * 64> token;       // by a << 6 | class
    bool usable;                                    // the classes fit in six bits
};
extern const GroupTokens kGroupTokens;

// `pair` is b | c << 8; all three are ASCII.
inline std::uint8_t TokenOfGroup(unsigned a, unsigned pair) {
    return kGroupTokens.token[a << 6 | kGroupTokens.pairClass[pair]];
}

// The text a token's code decodes to: the character, or "x13"/"x10" for CR/LF.
inline std::string_view TextOf(std::uint8_t token) {
    if (token >= kCR) return {kTable[token].code, 3};
    return {&kTable[token].character, 1};
}

inline std::string_view CodeOf(std::uint8_t token) { return {kTable[token].code, 3}; }

// Status of the UTF-8 sequence starting at s[0] with n >= 1 bytes available:
// its length (1-4) when it is well-formed, 0 when the bytes so far are a valid
// start that the end of the buffer cuts short, -1 when s[0] starts no
// well-formed sequence (it is then a character of its own).
inline int Utf8Status(const unsigned char* s, std::size_t n) {
    const unsigned char b = s[0];
    if (b < 0x80) return 1;
    int len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return -1;
    }
    for (int i = 1; i < len; ++i) {
        if (static_cast<std::size_t>(i) >= n) return 0;
        const unsigned char c = s[i];
        if (i == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return -1;
    }
    return len;
}

// A Sink for the one-shot translations: the coder writes into a scratch
// buffer that stays in the caches and is never zeroed, and each commit is
// appended to the string. (A StringSink zeroes every reservation, which is
// three times the input.)
class AppendSink final : public Sink {
public:
    explicit AppendSink(std::string& out) : out_(out) {}
    char* Reserve(std::size_t n) override;
    void Commit(std::size_t k) override { out_.append(scratch_.get(), k); }

private:
    std::string& out_;
    std::unique_ptr<char[]> scratch_;
    std::size_t size_ = 0;
};

// Removes spaces (U+0020 only) from both ends of `text`.
void TrimSpaces(std::string& text);

// Lower-cases an ASCII letter; leaves every other value alone.
inline unsigned AsciiLower(unsigned c) { return (c - 'A' < 26u) ? c + 32 : c; }



}  // namespace pomfi::detail
