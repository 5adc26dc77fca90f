// Pomfi text to plain text, one pass, in pieces of any size.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>

#include "accelerators.h"
#include "pomfi.h"
#include "table.h"

namespace pomfi {
namespace detail {

// What an EnglishDecoder carries from one piece to the next.
struct DecoderState {
    std::uint16_t group[3] = {};  // characters of the group being read (0x100: non-ASCII)
    std::uint8_t groupLen = 0;
    std::uint8_t slot = kNone;    // token of the repeated text
    std::uint8_t foldLen = 0;     // how much of "x13x10" the held output matches
    bool lfBreaks = false;        // LineBreaks::Lf
    bool afterCR = false;         // the last byte fed was a CR
    std::uint8_t partialLen = 0;
    std::uint8_t partial[4] = {};  // a UTF-8 sequence cut short by the end of a piece
};

namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kSlack = 96;
constexpr std::uint16_t kOther = 0x100;  // a non-ASCII character in a group

// Letter codes at a glance: lead + mid + last is the index into kLetter,
// unless one of them has the high bit set (not a letter-code character).
// The second and third characters are matched in either case, as the
// decoder lower-cases them before looking the group up.
struct LetterTables {
    std::array<std::uint8_t, 256> lead{}, mid{}, last{};
    std::array<std::uint8_t, 64> token{};
    std::array<char, 64> plain{};  // the letter, or 0 for none and for 'x' (which may start a fold)
};

LetterTables MakeLetterTables() {
    LetterTables t;
    t.lead.fill(0x80);
    t.mid.fill(0x80);
    t.last.fill(0x80);
    t.token.fill(kNone);
    const char digits[3] = {'m', 'p', 'f'};
    for (int d = 0; d < 3; ++d) {
        const auto lower = static_cast<unsigned char>(digits[d]);
        const auto upper = static_cast<unsigned char>(digits[d] - 32);
        t.lead[lower] = static_cast<std::uint8_t>(9 * d);
        t.lead[upper] = static_cast<std::uint8_t>(32 + 9 * d);
        t.mid[lower] = t.mid[upper] = static_cast<std::uint8_t>(3 * d);
        t.last[lower] = t.last[upper] = static_cast<std::uint8_t>(d);
    }
    for (int i = 0; i < 26; ++i) {
        t.token[i] = static_cast<std::uint8_t>(i);
        t.token[32 + i] = static_cast<std::uint8_t>(26 + i);
        t.plain[i] = i == 'x' - 'a' ? 0 : static_cast<char>('a' + i);
        t.plain[32 + i] = static_cast<char>('A' + i);
    }
    return t;
}

const LetterTables kLetters = MakeLetterTables();

// For the branch-free loop: the character a special character decodes to
// (CR and LF excluded, they take part in the fold), and the letter for any
// sum of lead + mid + last (zero where the sum is no letter code).
struct FastTables {
    std::array<std::uint8_t, 256> special{};
    std::array<std::uint8_t, 512> plain{};
};

FastTables MakeFastTables() {
    FastTables f;
    for (int b = 0; b < 256; ++b) {
        const std::uint8_t t = kTokenOfByte[b];
        if (t != kNone && t >= kFirstSpecial && t < kCR) f.special[b] = static_cast<std::uint8_t>(b);
    }
    for (int i = 0; i < 64; ++i) f.plain[i] = static_cast<std::uint8_t>(kLetters.plain[i]);
    return f;
}

const FastTables kFast = MakeFastTables();

// mid + last for the two bytes after a group's first, read as one 16-bit
// value in memory order; 0x80 where either is not a letter-code character.
std::array<std::uint8_t, 65536> MakeTailTable() {
    std::array<std::uint8_t, 65536> t{};
    for (unsigned b1 = 0; b1 < 256; ++b1) {
        for (unsigned b2 = 0; b2 < 256; ++b2) {
            const unsigned char pair[2] = {static_cast<unsigned char>(b1), static_cast<unsigned char>(b2)};
            std::uint16_t key;
            std::memcpy(&key, pair, 2);
            t[key] = static_cast<std::uint8_t>(std::min(kLetters.mid[b1] + kLetters.last[b2], 0x80));
        }
    }
    return t;
}

const std::array<std::uint8_t, 65536> kTail = MakeTailTable();
constexpr std::size_t kNoGroup = ~std::size_t{0};

constexpr std::uint64_t kOnes = 0x0101010101010101u;

inline std::uint64_t Load64(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// Bit k set when p[k] (k < 64) is an ASCII letter.
inline std::uint64_t LetterBits64(const unsigned char* p) {
    std::uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) {
        const std::uint64_t w = Load64(p + 8 * k);
        const std::uint64_t low = (w | 0x20 * kOnes) & 0x7F * kOnes;  // lower-cased, high bit dropped
        const std::uint64_t atLeastA = low + (0x80 - 'a') * kOnes;       // high bit: >= 'a'
        const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;      // high bit: > 'z'
        const std::uint64_t letters = atLeastA & ~pastZ & ~w & 0x80 * kOnes;
        bits |= ((letters >> 7) * 0x0102040810204080u) >> 56 << (8 * k);  // gathers the eight flags into one byte
    }
    return bits;
}

constexpr char kPair[] = "x13x10";                          // folds into CR LF
constexpr std::uint8_t kBorder[6] = {0, 0, 0, 0, 1, 2};     // longest proper border of each prefix

// Padded: "Speak English" (special characters read as their codes, line
// breaks folded). Otherwise the bare decoder on text as it is.
template <bool Padded>
class Decoder {
public:
    Decoder(DecoderState& s, DecodeFn accelerator) : s_(s), accelerator_(Padded ? accelerator : nullptr) {}

    void Feed(const unsigned char* p, std::size_t n, Sink& sink) {
        if (n == 0) return;
        std::size_t i = ResumePartial(p, n, sink);
        // An input byte adds at most three characters to the groups, and a
        // group writes at most three ("x13"). With LF line breaks a lone LF
        // adds six (CR LF), so it can complete two groups: the blocks are
        // halved to keep the reservation the same size.
        const std::size_t perByte = Padded && s_.lfBreaks ? 6 : 3;
        const std::size_t block = 3 * kBlock / perByte;
        while (i < n) {
            const std::size_t end = std::min(n, i + block);
            char* const start = sink.Reserve(perByte * (end - i) + kSlack);
            char* o = start;
            i = accelerator_ != nullptr ? Block<true>(p, i, end, n, o) : Block<false>(p, i, end, n, o);
            sink.Commit(static_cast<std::size_t>(o - start));
        }
        s_.afterCR = p[n - 1] == '\r';
    }

    void Finish(Sink& sink) {
        char* const start = sink.Reserve(3 * sizeof s_.partial + 3 + sizeof kPair + kSlack);
        char* o = start;
        for (int k = 0; k < s_.partialLen; ++k) o = Unit(kOther, o);
        if (s_.groupLen > 0 && s_.slot != kNone) o = Text(s_.slot, o);  // a short group is no code
        std::memcpy(o, kPair, s_.foldLen);
        o += s_.foldLen;
        sink.Commit(static_cast<std::size_t>(o - start));
        const bool lfBreaks = s_.lfBreaks;
        s_ = {};
        s_.lfBreaks = lfBreaks;
    }

private:
    // One output character, through the line-break fold.
    char* Out(char c, char* o) {
        if constexpr (!Padded) {
            *o++ = c;
            return o;
        }
        for (;;) {
            if (kPair[s_.foldLen] == c) {
                if (++s_.foldLen == 6) {
                    s_.foldLen = 0;
                    if (!s_.lfBreaks) *o++ = '\r';
                    *o++ = '\n';
                }
                return o;
            }
            if (s_.foldLen == 0) {
                *o++ = c;
                return o;
            }
            const std::uint8_t keep = kBorder[s_.foldLen];
            std::memcpy(o, kPair, s_.foldLen - keep);
            o += s_.foldLen - keep;
            s_.foldLen = keep;
        }
    }

    char* Text(std::uint8_t t, char* o) {
        for (const char c : TextOf(t)) o = Out(c, o);
        return o;
    }

    // The group is complete: look it up and write its text, or repeat the last one.
    char* Group(char* o) {
        const auto* g = s_.group;
        s_.groupLen = 0;
        std::uint8_t t = kNone;
        if (g[0] < 0x80 && g[1] < 0x80 && g[2] < 0x80)
            t = TokenOfCode(static_cast<unsigned char>(g[0]), static_cast<unsigned char>(AsciiLower(g[1])),
                            static_cast<unsigned char>(AsciiLower(g[2])));
        if (t != kNone) s_.slot = t;
        if (s_.slot != kNone) o = Text(s_.slot, o);
        return o;
    }

    char* Unit(std::uint16_t u, char* o) {
        s_.group[s_.groupLen++] = u;
        return s_.groupLen == 3 ? Group(o) : o;
    }

    // With LF line breaks, an LF at p[i] that does not follow a CR stands for CR LF.
    bool LoneLF(const unsigned char* p, std::size_t i) const {
        return Padded && s_.lfBreaks && p[i] == '\n' && !(i > 0 ? p[i - 1] == '\r' : s_.afterCR);
    }

    // One ASCII character of the input.
    char* Ascii(unsigned b, char* o) {
        const std::uint8_t t = kTokenOfByte[b];
        if (Padded && t != kNone && t >= kFirstSpecial) {
            for (const char c : CodeOf(t)) o = Unit(static_cast<unsigned char>(c), o);
            return o;
        }
        return Unit(static_cast<std::uint16_t>(b), o);
    }

    std::size_t ResumePartial(const unsigned char* p, std::size_t n, Sink& sink) {
        std::size_t i = 0;
        while (s_.partialLen > 0 && i < n) {
            s_.partial[s_.partialLen] = p[i];
            const int status = Utf8Status(s_.partial, s_.partialLen + 1u);
            if (status == 0) {
                ++s_.partialLen;
                ++i;
                continue;
            }
            const int chars = status > 0 ? 1 : s_.partialLen;
            if (status > 0) ++i;
            s_.partialLen = 0;
            char* const start = sink.Reserve(3 * 6 + kSlack);
            char* o = start;
            for (int k = 0; k < chars; ++k) o = Unit(kOther, o);
            sink.Commit(static_cast<std::size_t>(o - start));
        }
        return i;
    }

    template <bool Accelerated>
    std::size_t Block(const unsigned char* p, std::size_t i, std::size_t end, std::size_t n, char*& out) {
        char* o = out;
        while (i < end) {
            if (s_.groupLen == 0 && (!Padded || s_.foldLen == 0)) {
                // Aligned groups and nothing held by the fold: the common case.
                // Vector kernels first, then runs of letter codes: within a run
                // the groups are three bytes apart, so they decode independently.
                // The slot is worked out once, from the last group, at the end.
                std::size_t last = kNoGroup;
                char* q = o;  // a local cursor: stores through it cannot be taken to alter `last`
                if constexpr (Accelerated) {
                    char* v = q;  // q itself stays in a register
                    DecodeCarry carry{s_.slot, i > 0 ? p[i - 1] == '\r' : s_.afterCR, s_.lfBreaks};
                    const std::size_t used = accelerator_(p + i, end - i, v, carry);
                    q = v;
                    if (used > 0) {
                        i += used;
                        s_.slot = carry.slot;
                    }
                }
                // Sixty-four bytes at a time: where the groups start follows from
                // which bytes are letters, all at once, so the groups decode
                // independently of each other. (Only m, p and f make letter
                // codes; any other letter makes a group that stops this loop.)
                while (i + 64 <= end && i + 66 <= n) {
                    const unsigned char* const w = p + i;
                    __builtin_prefetch(w + 1024);  // the next step's address waits for this one
                    const std::uint64_t starts = GroupStarts(LetterBits64(w));
                    std::uint64_t st = starts;
                    for (; st != 0; st &= st - 1) {
                        const unsigned char* const g = w + std::countr_zero(st);
                        const unsigned special = Padded ? kFast.special[g[0]] : 0u;
                        std::uint16_t tail;
                        std::memcpy(&tail, g + 1, 2);
                        const unsigned letter = kFast.plain[kLetters.lead[g[0]] + kTail[tail]];
                        const unsigned c = special | letter;  // at most one of them is set
                        if (c == 0) break;
                        *q++ = static_cast<char>(c);
                    }
                    const std::uint64_t done = starts & ~st;
                    if (done != 0) last = i + static_cast<std::size_t>(63 - std::countl_zero(done));
                    if (st != 0) {  // this group goes the slow way
                        i += static_cast<std::size_t>(std::countr_zero(st));
                        break;
                    }
                    i = last + (IsSpecialByte(p[last]) ? 1 : 3);
                }
                // The last few groups of the block, one at a time; the step is
                // worked out from the byte alone, off the look-up chain.
                const std::size_t stop = std::min(end, n - std::min<std::size_t>(n, 2));
                while (i < stop) {
                    const unsigned b = p[i];
                    const bool isLetter = ((b | 0x20u) - 'a') < 26u;
                    const unsigned special = Padded ? kFast.special[b] : 0u;
                    const unsigned letter = kFast.plain[kLetters.lead[b] + kLetters.mid[p[i + 1]] + kLetters.last[p[i + 2]]];
                    const unsigned c = special | letter;  // at most one of them is set
                    if (c == 0) break;
                    *q++ = static_cast<char>(c);
                    last = i;
                    i += isLetter ? 3 : 1;
                }
                o = q;
                if (last != kNoGroup) {
                    const unsigned b = p[last];
                    s_.slot = (Padded && IsSpecialByte(static_cast<unsigned char>(b))) ? kTokenOfByte[b]
                                                           : kLetters.token[kLetters.lead[b] + kLetters.mid[p[last + 1]] +
                                                                            kLetters.last[p[last + 2]]];
                }
                if (i >= end) break;
            }
            const unsigned b = p[i];
            if (s_.groupLen == 0) {
                const std::uint8_t t = kTokenOfByte[b];
                if (Padded && t != kNone && t >= kFirstSpecial) {
                    // A special character pads to a whole group that decodes to itself.
                    s_.slot = t;
                    if (t < kCR && s_.foldLen == 0) {
                        *o++ = kTable[t].character;
                    } else {
                        if (LoneLF(p, i)) o = Text(kCR, o);
                        o = Text(t, o);
                    }
                    ++i;
                    continue;
                }
                if (i + 2 < n) {
                    const unsigned b1 = p[i + 1], b2 = p[i + 2];
                    if (!((kLetters.lead[b] | kLetters.mid[b1] | kLetters.last[b2]) & 0x80)) {
                        const std::uint8_t letter =
                            kLetters.token[kLetters.lead[b] + kLetters.mid[b1] + kLetters.last[b2]];
                        if (letter != kNone) {
                            s_.slot = letter;
                            const char c = kTable[letter].character;
                            if (!Padded || (s_.foldLen == 0 && c != 'x')) {
                                *o++ = c;
                            } else {
                                o = Out(c, o);
                            }
                            i += 3;
                            continue;
                        }
                    }
                }
            }
            // Anything else, one character at a time.
            if (b >= 0x80) {
                const int status = Utf8Status(p + i, n - i);
                if (status == 0) {
                    s_.partialLen = static_cast<std::uint8_t>(n - i);
                    std::memcpy(s_.partial, p + i, n - i);
                    i = n;
                    break;
                }
                i += status > 0 ? static_cast<std::size_t>(status) : 1;
                o = Unit(kOther, o);
            } else {
                if (LoneLF(p, i)) o = Ascii('\r', o);
                ++i;
                o = Ascii(b, o);
            }
        }
        out = o;
        return i;
    }

    DecoderState& s_;
    const DecodeFn accelerator_;
};

}  // namespace

std::string SpeakEnglishRaw(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 3 + kSlack);
    AppendSink sink(out);
    DecoderState state;
    Decoder<false> decoder(state, nullptr);
    decoder.Feed(reinterpret_cast<const unsigned char*>(text.data()), text.size(), sink);
    decoder.Finish(sink);
    return out;
}

}  // namespace detail

EnglishDecoder::EnglishDecoder(LineBreaks Breaks) {
    static_assert(std::is_trivially_copyable_v<detail::DecoderState> && alignof(detail::DecoderState) <= 8);
    static_assert(sizeof(detail::DecoderState) <= sizeof state_);
    new (state_) detail::DecoderState{};
    State().lfBreaks = Breaks == LineBreaks::Lf;
}

detail::DecoderState& EnglishDecoder::State() { return *std::launder(reinterpret_cast<detail::DecoderState*>(state_)); }

void EnglishDecoder::Feed(std::string_view Piece, Sink& out) {
    detail::Decoder<true>(State(), detail::ActiveAccelerators().decode).Feed(reinterpret_cast<const unsigned char*>(Piece.data()), Piece.size(), out);
}

void EnglishDecoder::Finish(Sink& out) { detail::Decoder<true>(State(), nullptr).Finish(out); }

std::string TranslateToEnglish(std::string_view Text) {
    std::string out;
    out.reserve(Text.size() / 2 + 64);
    detail::AppendSink sink(out);
    EnglishDecoder decoder;
    decoder.Feed(Text, sink);
    decoder.Finish(sink);
    return out;
}

std::string SpeakEnglish(std::string& TextInput2) {
    detail::TrimSpaces(TextInput2);
    return detail::SpeakEnglishRaw(TextInput2);
}

}  // namespace pomfi
