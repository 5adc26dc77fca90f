// What a translation cannot carry over: characters without a code on the way
// to Pomfi text; characters that are not Pomfi text, and runs of letters that
// are not whole groups, on the way back.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "accelerators.h"
#include "pomfi.h"

namespace pomfi {

namespace detail {

// A character with a code is a letter when its code is made of m/p/f letters
// and a special character (standing as itself in Pomfi text) when it is not.
const std::array<std::uint8_t, 128> kFinderClasses = [] {
    std::array<std::uint8_t, 128> classes{};
    for (int b = 0; b < 128; ++b) {
        const auto code = CodeFor(static_cast<char32_t>(b));
        const auto isCodeLetter = [](char c) { return c == 'm' || c == 'p' || c == 'f' || c == 'M' || c == 'P' || c == 'F'; };
        std::uint8_t c = 0;
        if (!code) c |= kNoCode;
        const bool special = code && !isCodeLetter((*code)[0]);
        if (isCodeLetter(static_cast<char>(b))) c |= kLetter;
        else if (!special) c |= kNotPomfi;
        if (b == '\n') c |= kLineFeed;
        classes[static_cast<std::size_t>(b)] = c;
    }
    return classes;
}();

}  // namespace detail

namespace {

using detail::kLetter;
using detail::kLineFeed;
using detail::kNoCode;
using detail::kNotPomfi;

const std::array<std::uint8_t, 128>& kClasses = detail::kFinderClasses;

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Whether p[0, 8) are there and all ASCII.
inline bool EightAscii(const unsigned char* p, std::size_t left) {
    if (left < 8) return false;
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return (w & kHighBits) == 0;
}

// Eight ASCII bytes at once: their classes side by side in one word, the
// class of p[k] in byte k, and from it one bit per byte for a class bit.
//
// Mask gathers a class bit from every byte into bits 0-7: shifted down to
// bit 0 of each byte and multiplied by 0x0102040810204080, byte k's bit lands
// on bit 56 + k, and no two partial products share a bit below 64. For
// "mpp mmp" (classes 4 4 4 0 4 4 4 0) the letters mask is 0b01110111.
struct Eight {
    std::uint64_t classes;

    unsigned Mask(std::uint8_t bit) const {
        const std::uint64_t lows = (classes >> std::countr_zero(bit)) & 0x0101010101010101ull;
        return static_cast<unsigned>((lows * 0x0102040810204080ull) >> 56);
    }
    bool Any(std::uint8_t bit) const { return (classes & (0x0101010101010101ull * bit)) != 0; }

    // How many bytes have `bit`: their bits, one in each byte, summed into the
    // top byte by the multiplication (a count instead of a library call, as
    // the baseline instruction set has no popcount).
    unsigned Count(std::uint8_t bit) const {
        const std::uint64_t lows = (classes >> std::countr_zero(bit)) & 0x0101010101010101ull;
        return static_cast<unsigned>((lows * 0x0101010101010101ull) >> 56);
    }
};

inline Eight Classify(const unsigned char* p) {
    std::uint64_t c = 0;
    for (int k = 0; k < 8; ++k) c |= std::uint64_t{kClasses[p[k]]} << (8 * k);
    return {c};
}

// Whether p[0, 64) are all ASCII: one OR of eight words, which the compiler
// turns into a few vector instructions.
inline bool AllAscii64(const unsigned char* p) {
    std::uint64_t any = 0;
    for (int k = 0; k < 8; ++k) {
        std::uint64_t w;
        std::memcpy(&w, p + 8 * k, 8);
        any |= w;
    }
    return (any & kHighBits) == 0;
}

// Masks of 64 ASCII bytes, bit k for p[k]: letters and LFs; and how many
// bytes have the class bit `bad`.
struct Masks {
    std::uint64_t letters = 0, lineFeeds = 0;
    unsigned badCount = 0;
};

// Only the masks asked for are made: `Letters` for runs, `Lines` for
// positions; the count always.
template <bool Letters, bool Lines>
inline Masks Classify64(const unsigned char* p, std::uint8_t bad) {
    Masks m;
    for (int w = 0; w < 8; ++w) {
        const Eight e = Classify(p + 8 * w);
        if constexpr (Letters) m.letters |= std::uint64_t{e.Mask(kLetter)} << (8 * w);
        if constexpr (Lines) m.lineFeeds |= std::uint64_t{e.Mask(kLineFeed)} << (8 * w);
        m.badCount += e.Count(bad);
    }
    return m;
}

// Set bits, without the library call that std::popcount makes on the
// baseline instruction set.
inline unsigned Ones(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<unsigned>((x * 0x0101010101010101ull) >> 56);
}

// The runs of letters in `Width` bytes (8 or 64) whose letters mask has bit
// k for byte k, after an open run of `run` letters: calls bad(end, length) for
// each run that ends among them with a length that is not a multiple of 3,
// `end` being the offset of the byte after it (0 for the open run when the
// first byte is no letter). Returns the length of the run still open at the
// end (with `run` modulo 3 the lengths may be too).
//
// starts has a bit at each letter after a non-letter, ends at each non-letter
// after a letter; the n-th start and the n-th end bound the n-th run. For
// the nine bytes "mpp mmpp." (mask 0b011110111): starts 0b000010001, ends 0b100001000;
// runs (0, 3) and (4, 8): the second, of 4 letters, is bad(8, 4).
template <int Width, class Bad>
inline std::uint64_t Runs(std::uint64_t letters, std::uint64_t run, Bad bad) {
    constexpr std::uint64_t kAll = Width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << Width) - 1;
    std::uint64_t starts = letters & ~(letters << 1);
    std::uint64_t ends = ~letters & (letters << 1) & kAll;
    if (run > 0 && (letters & 1) == 0) {
        if (run % 3 != 0) bad(0, run);
        run = 0;
    }
    while (ends != 0) {
        const int e = std::countr_zero(ends);
        const int start = std::countr_zero(starts);
        ends &= ends - 1;
        starts &= starts - 1;
        const std::uint64_t length = static_cast<std::uint64_t>(e - start) + (start == 0 ? run : 0);
        run = 0;
        if (length % 3 != 0) bad(e, length);
    }
    if (starts == 0) return run;  // no run open at the end
    const int start = std::countr_zero(starts);
    return static_cast<std::uint64_t>(Width - start) + (start == 0 ? run : 0);
}

// One ASCII byte to English when only counting: `mod` is the open run's
// length modulo 3; a byte that is not a letter ends the run. Returns the
// places it completes and adds the runs among them to `runs`.
inline std::uint64_t CountToEnglish(unsigned char b, unsigned& mod, std::uint64_t& runs) {
    const std::uint8_t c = kClasses[b];
    const bool letter = c & kLetter;
    const bool endsRun = !letter && mod != 0;
    runs += endsRun;
    const std::uint64_t found = endsRun + ((c & kNotPomfi) != 0);
    mod = letter ? (mod == 2 ? 0 : mod + 1) : 0;
    return found;
}

// The UTF-8 sequence at s[0] with n >= 1 bytes available: its length (1-4)
// and its character when it is well-formed, 0 when the bytes so far are a
// valid start that the end of the buffer cuts short, -1 when s[0] starts no
// well-formed sequence (it is then a character of its own).
inline int Sequence(const unsigned char* s, std::size_t n, char32_t& c) {
    const unsigned b0 = s[0];
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    int len;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;        // no overlong forms
        else if (b0 == 0xED) hi = 0x9F;   // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        else if (b0 == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
    } else {
        return -1;
    }
    for (int k = 1; k < len; ++k) {
        if (static_cast<std::size_t>(k) >= n) return 0;
        const unsigned b = s[k];
        if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return -1;
        c = (c << 6) | (b & 0x3F);
    }
    return len;
}

std::string Plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Characters shown only by their number: controls, line and paragraph
// separators, and the invisible format characters that reorder or hide text.
bool ShownByNumberOnly(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFFF9 && c <= 0xFFFB) || c > 0x10FFFF;
}

std::string Utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

}  // namespace

struct UntranslatableFinder::State {
    bool toEnglish;
    Listener* each;
    std::uint64_t count = 0;
    std::uint64_t runs = 0;       // of them, runs of letters
    std::optional<Untranslatable> first;
    std::uint64_t position = 0;   // characters so far (not kept once only counting)
    std::uint64_t line = 1;
    std::uint64_t lineStart = 0;  // position of the current line's first character
    std::uint64_t run = 0;        // letters of the open m/p/f run (modulo 3 once only counting)
    std::uint8_t heldLen = 0;     // bytes of a sequence the last piece cut short
    unsigned char held[4] = {};
    bool wellFormed = false;      // the bytes read now are known to be well-formed UTF-8

    State(bool english, Listener* listener) : toEnglish(english), each(listener) {}

    // Once the first place is known and nobody wants the others, positions
    // and lines no longer matter and only the count goes on.
    bool OnlyCounting() const { return each == nullptr && first.has_value(); }

    void Report(const Untranslatable& place) {
        ++count;
        if (!first) first = place;
        if (each) each->Found(place);
    }

    // Ends the open run at `position`. A run holds no LF, so it starts on the
    // line it ends on.
    void EndRun() {
        if (run % 3 != 0) BadRun(position, 0, 0, run);
        run = 0;
    }

    // One character, with positions and lines.
    void Character(char32_t c, bool badByte) {
        const std::uint8_t cls = (c < 0x80 && !badByte) ? kClasses[c] : (kNoCode | kNotPomfi);
        if (toEnglish) {
            if (cls & kLetter) {
                ++run;
            } else if (run > 0) {
                EndRun();
            }
        }
        if (cls & (toEnglish ? kNotPomfi : kNoCode)) {
            Untranslatable u;
            u.kind = toEnglish ? Untranslatable::Kind::NotPomfi : Untranslatable::Kind::NoCode;
            u.position = position;
            u.line = line;
            u.column = position - lineStart + 1;
            u.character = c;
            u.badByte = badByte;
            Report(u);
        }
        ++position;
        if (cls & kLineFeed) {
            ++line;
            lineStart = position;
        }
    }

    // A run that ends `end` characters after `base`, where the LFs of
    // `lineFeeds` (bit k: base + k) are, with `length` letters.
    void BadRun(std::uint64_t base, std::uint64_t lineFeeds, int end, std::uint64_t length) {
        const std::uint64_t before = end == 0 ? 0 : lineFeeds & (~std::uint64_t{0} >> (64 - end));
        Untranslatable u;
        u.kind = Untranslatable::Kind::LetterRun;
        u.position = base + static_cast<std::uint64_t>(end) - length;  // a run holds no LF: its start is on the same line
        u.length = length;
        u.line = line + static_cast<std::uint64_t>(Ones(before));
        const std::uint64_t start = before == 0 ? lineStart : base + static_cast<std::uint64_t>(std::bit_width(before));
        u.column = u.position - start + 1;
        ++runs;
        Report(u);
    }

    // `Width` ASCII characters at `position`, none of them untranslatable:
    // only runs can end among them.
    template <int Width>
    void Stretch(std::uint64_t letters, std::uint64_t lineFeeds) {
        if (toEnglish)
            run = Runs<Width>(letters, run, [&](int end, std::uint64_t length) { BadRun(position, lineFeeds, end, length); });
        if (lineFeeds != 0) {
            line += static_cast<std::uint64_t>(Ones(lineFeeds));
            lineStart = position + static_cast<std::uint64_t>(std::bit_width(lineFeeds));  // just after the last LF
        }
        position += Width;
    }

    // ASCII characters at `position` in which the accelerator found nothing.
    std::size_t Skip(detail::FindFn skip, const unsigned char* p, std::size_t n) {
        detail::FindCarry carry;
        carry.run = run;
        const std::size_t used = skip(p, n, toEnglish, carry);
        if (carry.lineFeeds != 0) {
            line += carry.lineFeeds;
            lineStart = position + carry.lineStart;
        }
        position += used;
        run = carry.run;
        return used;
    }

    // Where an accelerator stops, the scalar code reads at least the next 64
    // bytes before it is asked again, and 256 when it took nothing (text it
    // leaves alone, such as CJK text for an accelerator without a UTF-8
    // check, tends to go on).
    static std::size_t RetryAfter(std::size_t used) { return used == 0 ? 256 : 64; }

    // Reads characters from p[0, n) and returns how many bytes it used: all of
    // them, or all but a sequence cut short by the end when `atEnd` is false.
    std::size_t Scan(const unsigned char* p, std::size_t n, bool atEnd) {
        const detail::Accelerators& accelerators = detail::ActiveAccelerators();
        std::size_t i = 0, nextTry = 0;
        const std::uint8_t bad = toEnglish ? kNotPomfi : kNoCode;
        while (i < n) {
            if (OnlyCounting()) {
                const detail::FindFn count = accelerators.findCount;
                return i + (toEnglish ? CountEnglish(p + i, n - i, atEnd, count) : CountPomfi(p + i, n - i, atEnd, count));
            }
            if (accelerators.findSkip != nullptr && i >= nextTry) {
                const std::size_t used = Skip(accelerators.findSkip, p + i, n - i);
                i += used;
                nextTry = i + RetryAfter(used);
                continue;
            }
            if (n - i >= 64 && AllAscii64(p + i)) {
                const Masks m = toEnglish ? Classify64<true, true>(p + i, bad) : Classify64<false, true>(p + i, bad);
                if (m.badCount == 0) {
                    Stretch<64>(m.letters, m.lineFeeds);
                    i += 64;
                    continue;
                }
            }
            if (EightAscii(p + i, n - i)) {
                const Eight e = Classify(p + i);
                if (!e.Any(bad)) {
                    Stretch<8>(e.Mask(kLetter), e.Mask(kLineFeed));
                    i += 8;
                    continue;
                }
            }
            char32_t c;
            const int len = Sequence(p + i, n - i, c);
            if (len == 0 && !atEnd) return i;
            if (len <= 0) {
                Character(p[i], true);
                i += 1;
            } else {
                Character(c, false);
                i += static_cast<std::size_t>(len);
            }
        }
        return i;
    }

    // Characters that are not ASCII, from p[i] on while they last: each one is
    // a place on either way. Returns where it stopped; `cut` tells whether it
    // stopped at a sequence cut short by the end.
    std::size_t CountNonAscii(const unsigned char* p, std::size_t n, std::size_t i, bool atEnd, bool& cut) {
        while (i < n && p[i] >= 0x80) {
            char32_t c;
            const int len = Sequence(p + i, n - i, c);
            if (len == 0 && !atEnd) {
                cut = true;
                return i;
            }
            ++count;
            i += len > 0 ? static_cast<std::size_t>(len) : 1;
        }
        return i;
    }

    // Places counted by the accelerator from p[0, n): the bytes it used.
    std::size_t Accelerated(detail::FindFn count, const unsigned char* p, std::size_t n, unsigned& mod) {
        detail::FindCarry carry;
        carry.run = mod;
        carry.wellFormed = wellFormed;
        const std::size_t used = count(p, n, toEnglish, carry);
        this->count += carry.count;
        runs += carry.runs;
        mod = static_cast<unsigned>(carry.run);
        return used;
    }

    std::size_t CountPomfi(const unsigned char* p, std::size_t n, bool atEnd, detail::FindFn accelerated) {
        std::size_t i = 0, nextTry = 0;
        unsigned noRun = 0;
        while (i < n) {
            if (accelerated != nullptr && i >= nextTry) {
                const std::size_t used = Accelerated(accelerated, p + i, n - i, noRun);
                i += used;
                nextTry = i + RetryAfter(used);
                continue;
            }
            if (n - i >= 64 && AllAscii64(p + i)) {
                count += Classify64<false, false>(p + i, kNoCode).badCount;
                i += 64;
                continue;
            }
            if (EightAscii(p + i, n - i)) {
                count += Classify(p + i).Count(kNoCode);
                i += 8;
                continue;
            }
            if (p[i] < 0x80) {
                count += kClasses[p[i]] & kNoCode;
                ++i;
                continue;
            }
            bool cut = false;
            i = CountNonAscii(p, n, i, atEnd, cut);
            if (cut) return i;
        }
        return i;
    }

    std::size_t CountEnglish(const unsigned char* p, std::size_t n, bool atEnd, detail::FindFn accelerated) {
        // `run` is the open run's length modulo 3 here.
        unsigned mod = static_cast<unsigned>(run % 3);
        std::size_t i = 0, nextTry = 0;
        const auto bad = [&](int, std::uint64_t) {
            ++runs;
            ++count;
        };
        while (i < n) {
            if (accelerated != nullptr && i >= nextTry) {
                const std::size_t used = Accelerated(accelerated, p + i, n - i, mod);
                i += used;
                nextTry = i + RetryAfter(used);
                continue;
            }
            if (n - i >= 64 && AllAscii64(p + i)) {
                const Masks m = Classify64<true, false>(p + i, kNotPomfi);
                count += m.badCount;
                mod = static_cast<unsigned>(Runs<64>(m.letters, mod, bad) % 3);
                i += 64;
                continue;
            }
            if (EightAscii(p + i, n - i)) {
                const Eight e = Classify(p + i);
                count += e.Count(kNotPomfi);
                mod = static_cast<unsigned>(Runs<8>(e.Mask(kLetter), mod, bad) % 3);
                i += 8;
                continue;
            }
            if (p[i] < 0x80) {
                count += CountToEnglish(p[i], mod, runs);
                ++i;
                continue;
            }
            if (mod != 0) bad(0, mod);
            mod = 0;
            bool cut = false;
            i = CountNonAscii(p, n, i, atEnd, cut);
            if (cut) break;
        }
        run = mod;
        return i;
    }
};

UntranslatableFinder::UntranslatableFinder(Direction direction, Listener* each)
    : s_(std::make_unique<State>(direction == Direction::ToEnglish, each)) {}

UntranslatableFinder::~UntranslatableFinder() = default;

std::uint64_t UntranslatableFinder::Count() const { return s_->count; }

std::uint64_t UntranslatableFinder::LetterRuns() const { return s_->runs; }

const std::optional<Untranslatable>& UntranslatableFinder::First() const { return s_->first; }

void UntranslatableFinder::Feed(std::string_view Piece) {
    auto* p = reinterpret_cast<const unsigned char*>(Piece.data());
    std::size_t n = Piece.size();
    State& s = *s_;
    if (s.heldLen > 0) {
        // The held bytes with enough of this piece to finish their sequences.
        unsigned char joined[8];
        const std::size_t take = std::min<std::size_t>(n, 4);
        std::memcpy(joined, s.held, s.heldLen);
        std::memcpy(joined + s.heldLen, p, take);
        const std::size_t heldLen = s.heldLen;
        const std::size_t used = s.Scan(joined, heldLen + take, false);
        if (used < heldLen) {  // still cut short: the piece was too small to tell
            s.heldLen = static_cast<std::uint8_t>(heldLen + take - used);
            std::memmove(s.held, joined + used, s.heldLen);
            return;
        }
        s.heldLen = 0;
        p += used - heldLen;
        n -= used - heldLen;
    }
    const std::size_t used = s.Scan(p, n, false);
    s.heldLen = static_cast<std::uint8_t>(n - used);
    std::memcpy(s.held, p + used, s.heldLen);
}

void UntranslatableFinder::FeedWellFormed(std::string_view Piece) {
    // Nothing is held between such pieces: each ends where a character ends.
    s_->wellFormed = s_->heldLen == 0;
    Feed(Piece);
    s_->wellFormed = false;
}

void UntranslatableFinder::Finish() {
    State& s = *s_;
    s.Scan(s.held, s.heldLen, true);
    s.heldLen = 0;
    if (s.toEnglish) s.EndRun();
}

std::string NameOf(const Untranslatable& place, bool withNumber) {
    char number[24];
    if (place.kind == Untranslatable::Kind::LetterRun) return "a run of " + Plural(place.length, "letter", "letters");
    if (place.badByte) {
        std::snprintf(number, sizeof number, "the byte 0x%02X", static_cast<unsigned>(place.character));
        return number;
    }
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(place.character));
    if (ShownByNumberOnly(place.character)) return number;
    std::string named(1, '\'');
    named += Utf8(place.character);
    named += '\'';
    if (withNumber) {
        named += " (";
        named += number;
        named += ')';
    }
    return named;
}

std::string UntranslatableReport(bool toEnglish, std::uint64_t count, std::uint64_t runs, const Untranslatable& first) {
    std::string line;
    const std::uint64_t characters = count - runs;
    if (!toEnglish) {
        line = Plural(characters, "character has", "characters have") + " no code";
    } else {
        if (characters > 0) line = Plural(characters, "character is", "characters are") + " not Pomfi text";
        if (characters > 0 && runs > 0) line += " and ";
        if (runs > 0)
            line += Plural(runs, "run of m/p/f letters does", "runs of m/p/f letters do") + " not come in threes";
    }
    line += count == 1 ? "; it is " : "; the first is ";
    line += NameOf(first) + " at line " + std::to_string(first.line) + ", column " +
            std::to_string(first.column);
    return line;
}

}  // namespace pomfi
