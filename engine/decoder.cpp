// Pomfi text to plain text, one pass, in pieces of any size.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "accelerators.h"
#include "fold.h"
#include "pomfi.h"
#include "table.h"

namespace pomfi {
namespace detail {

// What an EnglishDecoder carries from one piece to the next.
struct DecoderState {
    std::uint16_t group[3] = {};  // characters of the group being read (0x100: non-ASCII)
    std::uint8_t groupLen = 0;
    std::uint8_t slot = kNone;    // token of the repeated text
    LineBreakFold fold;           // the end of the output that may still fold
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
    for (int d = 0; d < 3; ++d) {
        const auto lower = static_cast<unsigned char>(kCodeDigits[static_cast<std::size_t>(d)]);
        const auto upper = static_cast<unsigned char>(lower - 32);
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

// For the model's steps on ASCII text (Decoder::ModelRun): each byte's
// padded characters, the first in the lowest byte and their number in the
// top byte (at kLoneLF: an LF that stands for CR LF), and a token's text
// where it is one character that the fold passes on at once (not 'x'), 0
// otherwise.
constexpr unsigned kLoneLF = 128;

struct ModelTables {
    std::array<std::uint64_t, kLoneLF + 1> pad{};
    std::array<char, 256> plain{};  // by token (0 for kNone)
    // By token, for carrying the slot as a character: `plain` in the low
    // byte, kFolds where that is 0, and 0xFF00 for kNone (keep the slot).
    std::array<std::uint16_t, 256> carried{};
};

constexpr std::uint16_t kFolds = 1;  // a text that may fold

ModelTables MakeModelTables() {
    ModelTables m;
    const auto word = [](std::string_view chars) {
        std::uint64_t w = std::uint64_t{chars.size()} << 56;
        for (std::size_t k = 0; k < chars.size(); ++k) w |= std::uint64_t{static_cast<unsigned char>(chars[k])} << 8 * k;
        return w;
    };
    for (unsigned b = 0; b < 128; ++b) {
        const std::uint8_t t = kTokenOfByte[b];
        const char c = static_cast<char>(b);
        m.pad[b] = t != kNone && t >= kFirstSpecial ? word(CodeOf(t)) : word({&c, 1});
    }
    m.pad[kLoneLF] = word(std::string(CodeOf(kCR)) + std::string(CodeOf(kLF)));
    for (int t = 0; t < kCR; ++t) {
        const char c = kTable[static_cast<std::size_t>(t)].character;
        if (c != 'x') m.plain[static_cast<std::size_t>(t)] = c;
    }
    for (int t = 0; t < 256; ++t) {
        const auto c = static_cast<unsigned char>(m.plain[static_cast<std::size_t>(t)]);
        m.carried[static_cast<std::size_t>(t)] = t == kNone ? 0xFF00 : c != 0 ? c : kFolds;
    }
    return m;
}

const ModelTables kModel = MakeModelTables();

// Four bytes as one word, the first in the lowest byte.
inline std::uint32_t LoadLE32(const unsigned char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
    return w;
}

inline void StoreLE64(unsigned char* p, std::uint64_t w) {
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    std::memcpy(p, &w, 8);
}

constexpr std::size_t kNoGroup = ~std::size_t{0};

constexpr std::uint64_t kOnes = 0x0101010101010101u;

inline std::uint64_t Load64(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// Bit k set when p[k] (k < 64) is an ASCII letter, eight bytes at a time.
// Each byte is lower-cased with its high bit dropped; adding 0x80 - 'a' sets
// the high bit from 'a' on, adding 0x80 - 'z' - 1 from past 'z' on (no byte
// carries into the next, as each stays below 0x80 before the add). The eight
// high bits, moved to bit 0 of each byte (bit 8j for byte j), are gathered by
// one multiply: byte m of 0x0102040810204080 is 2^(7 - m), so the flag of
// byte j times byte 7 - j lands at bit 56 + j, and every other product lands
// below bit 56. Example: "aB3 zZ{~" has the flags 1,1,0,0,1,1,0,0, and the
// top byte is 0b00110011.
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

// Groups that start at a byte, run after run: every special character is a
// group of its own and every letter code three bytes, so each group decodes
// on its own and the slot is worked out once, from the last group. Writes the
// groups of p[i, end) until one needs the model's steps (another group, a CR
// or LF, a group that decodes to 'x', which may start a fold); reads up to
// two bytes past a group, never at or past n. Returns where it stopped and
// the last group's start (kNoGroup for none).
template <bool Padded>
std::size_t InStepRuns(const unsigned char* p, std::size_t i, std::size_t end, std::size_t n, char*& out,
                       std::size_t& last) {
    char* q = out;  // a local cursor: stores through it cannot be taken to alter `last`
    // Sixty-four bytes at a time: where the groups start follows from which
    // bytes are letters, all at once (GroupStarts). Only m, p and f make
    // letter codes; any other letter makes a group that stops this loop.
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
            out = q;
            return i + static_cast<std::size_t>(std::countr_zero(st));
        }
        i = last + (Padded && IsSpecialByte(p[last]) ? 1 : 3);
    }
    // The last few groups, one at a time; the step is worked out from the
    // byte alone, off the look-up chain.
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
    out = q;
    return i;
}

// The decoder, in the steps of the reference model: pad each character (a
// special character becomes its three code characters), read the padded
// text a group of three at a time, look the group up, keep the slot (the
// last text found), write the slot's text, fold line breaks. Padded:
// "Speak English"; otherwise the bare SpeakEnglish on text as it is (no
// padding, no fold). At a group boundary with nothing held by the fold the
// accelerator of the kernel and the in-step runs take over while they can.
template <bool Padded>
class Decoder {
public:
    Decoder(DecoderState& s, const Accelerators* a)
        : s_(s), accelerator_(Padded && a != nullptr ? a->decode : nullptr),
          reader_(Padded && a != nullptr ? a->readGroups : nullptr), padder_(Padded && a != nullptr ? a->pad : nullptr) {}

    // Feed up to the first malformed UTF-8; returns where that starts, or n.
    std::size_t FeedWellFormed(const unsigned char* p, std::size_t n, Sink& sink) {
        stopAtMalformed_ = true;
        Feed(p, n, sink);
        return malformed_ == kAllWellFormed ? n : malformed_;
    }

    void Feed(const unsigned char* p, std::size_t n, Sink& sink) {
        if (n == 0) return;
        std::size_t i = ResumePartial(p, n, sink);
        if (malformed_ != kAllWellFormed) return;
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
            if (malformed_ != kAllWellFormed) {
                if (malformed_ > 0) s_.afterCR = p[malformed_ - 1] == '\r';
                return;
            }
        }
        s_.afterCR = p[n - 1] == '\r';
    }

    void Finish(Sink& sink) {
        char* const start = sink.Reserve(3 * sizeof s_.partial + 3 + sizeof LineBreakFold::kPair + kSlack);
        char* o = start;
        for (int k = 0; k < s_.partialLen; ++k) o = Unit(kOther, o);
        if (s_.groupLen > 0 && s_.slot != kNone) o = Text(s_.slot, o);  // a short group is no code
        o = s_.fold.Flush(o);
        sink.Commit(static_cast<std::size_t>(o - start));
        const bool lfBreaks = s_.lfBreaks;
        s_ = {};
        s_.lfBreaks = lfBreaks;
    }

private:
    // Writes the slot's text: the decoded text of a token, through the fold.
    char* Text(std::uint8_t t, char* o) {
        if constexpr (!Padded) {
            for (const char c : TextOf(t)) *o++ = c;
        } else {
            for (const char c : TextOf(t)) o = s_.fold.Put(c, o, s_.lfBreaks);
        }
        return o;
    }

    // The group is complete: look it up (second and third characters
    // lower-cased), keep the slot, write its text.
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

    // One character of the padded text (kOther for a non-ASCII one).
    char* Unit(std::uint16_t u, char* o) {
        s_.group[s_.groupLen++] = u;
        return s_.groupLen == 3 ? Group(o) : o;
    }

    // Pads one ASCII character of the input.
    char* Pad(unsigned b, char* o) {
        const std::uint8_t t = kTokenOfByte[b];
        if (Padded && t != kNone && t >= kFirstSpecial) {
            for (const char c : CodeOf(t)) o = Unit(static_cast<unsigned char>(c), o);
            return o;
        }
        return Unit(static_cast<std::uint16_t>(b), o);
    }

    // With LF line breaks, an LF at p[i] that does not follow a CR stands for CR LF.
    bool LoneLF(const unsigned char* p, std::size_t i) const {
        return Padded && s_.lfBreaks && p[i] == '\n' && !(i > 0 ? p[i - 1] == '\r' : s_.afterCR);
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
            if (status < 0 && stopAtMalformed_) {
                s_.partialLen = 0;
                malformed_ = 0;
                return i;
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

    // The model's steps on the ASCII bytes of p[i, stop), a chunk at a time
    // in two short loops: the bytes are padded into a buffer (each byte's
    // characters stored as one word), then the buffer is read three
    // characters at a time, each group looked up in two tables; a text of one
    // character is written straight out while the fold holds nothing. The
    // two loops keep the dependency chains short: the padding's runs only
    // through where the next word goes, the reading's only through the slot.
    // Stops early at a byte >= 0x80. The group being read must hold only
    // ASCII characters.
    std::size_t ModelRun(const unsigned char* p, std::size_t i, std::size_t stop, char*& out) {
        return Padded && s_.lfBreaks ? ModelRun<true>(p, i, stop, out) : ModelRun<false>(p, i, stop, out);
    }

    template <bool LfBreaks>
    std::size_t ModelRun(const unsigned char* p, std::size_t i, std::size_t stop, char*& out) {
        constexpr std::size_t kChunk = 1024, kPage = 4096;
        // The buffer sits half a page away from the input in address bits
        // 0-11, moved at each chunk: where its stores and the input's loads
        // shared those bits, each load waited for the stores before it (4K
        // aliasing), and decoding took up to 40 % longer, by where the stack
        // happened to lie.
        alignas(64) unsigned char area[kPage + 2 + 6 * kChunk + 64];  // a lone LF pads to six characters; room for overhang
        const auto placed = [&](std::size_t at) {
            const auto gap = reinterpret_cast<std::uintptr_t>(p + at) + kPage / 2 - reinterpret_cast<std::uintptr_t>(area);
            return area + (gap & (kPage - 1));
        };
        unsigned char* buf = placed(i);
        const std::size_t from = i;
        std::size_t have = s_.groupLen;                    // characters in buf
        for (std::size_t k = 0; k < have; ++k) buf[k] = static_cast<unsigned char>(s_.group[k]);
        std::uint8_t slot = s_.slot;
        LineBreakFold fold = s_.fold;
        const unsigned before = i > 0 ? p[i - 1] : s_.afterCR ? '\r' : 0;  // the byte before p[i]
        char* o = out;
        bool ascii = true;
        while (ascii && i < stop) {
            // The chunk's ASCII bytes, eight at a time. (The hardware's own
            // prefetching falls behind: a fifth of the time went to waiting
            // for these loads.)
            for (std::size_t k = 0; k < kChunk; k += 64) __builtin_prefetch(p + i + 1024 + k);
            std::size_t end = i;
            const std::size_t chunkEnd = std::min(stop, i + kChunk);
            while (end + 8 <= chunkEnd && (Load64(p + end) & 0x80 * kOnes) == 0) end += 8;
            while (end < chunkEnd && p[end] < 0x80) ++end;
            ascii = end == chunkEnd;
            // Each byte's padded characters, by the byte (a lone LF by
            // kLoneLF): stored as one word, of which its length is kept.
            const auto pad = [&](unsigned b) {
                const std::uint64_t chars = Padded ? kModel.pad[b] : b | std::uint64_t{1} << 56;
                StoreLE64(buf + have, chars);
                have += chars >> 56;
            };
            // With LF line breaks, an LF that follows no CR stands for CR LF.
            const auto lone = [&](unsigned b, unsigned prev) {
                return LfBreaks && b == '\n' && prev != '\r' ? kLoneLF : b;
            };
            if (i < end && i == from) {  // (the only byte whose byte before may lie before p)
                pad(lone(p[i], before));
                ++i;
            }
            // The kernel's padding while it goes; what stops it (a lone LF) and
            // the last few bytes the scalar way.
            while (padder_ != nullptr && i + 32 <= end) {
                unsigned char* to = buf + have;
                i += padder_(p + i, end - i, p[i - 1] == '\r', LfBreaks, to);
                have = static_cast<std::size_t>(to - buf);
                if (i + 32 > end) break;
                pad(lone(p[i], p[i - 1]));
                ++i;
            }
            for (; i + 4 <= end; i += 4) {
                pad(lone(p[i], p[i - 1]));
                pad(lone(p[i + 1], p[i]));
                pad(lone(p[i + 2], p[i + 1]));
                pad(lone(p[i + 3], p[i + 2]));
            }
            for (; i < end; ++i) pad(lone(p[i], p[i - 1]));
            const std::size_t groups = have / 3;
            for (std::size_t k = 0; k < groups; ++k) {
                // While the fold holds nothing and the slot's text is one
                // character that it passes on at once, the slot is carried
                // as that character: each group writes its own entry's or,
                // without one, the one before again (the kernel's reader
                // first, where it has one). Only a text that may fold ('x',
                // "x13", "x10") leaves this loop.
                if (kModel.plain[slot] != 0 && (!Padded || fold.Empty())) {
                    unsigned text = static_cast<unsigned char>(kModel.plain[slot]);
                    char* q = o;  // (a cursor whose address is never taken stays in a register)
                    if (reader_ != nullptr) {
                        unsigned char t = static_cast<unsigned char>(text);
                        char* r = q;
                        k += reader_(buf + 3 * k, groups - k, r, t);
                        q = r;
                        text = t;
                    }
                    for (; k < groups; ++k) {
                        const std::uint32_t g = LoadLE32(buf + 3 * k);
                        const std::uint16_t c = kModel.carried[TokenOfGroup(g & 0xFF, (g >> 8) & 0x7F7F)];
                        if (c == kFolds) [[unlikely]]
                            break;
                        text = (c | (text & c >> 8)) & 0xFF;  // branch-free: whether a group has an entry is anybody's guess
                        *q++ = static_cast<char>(text);
                    }
                    o = q;
                    slot = kTokenOfByte[text];
                    if (k == groups) break;
                }
                const std::uint32_t g = LoadLE32(buf + 3 * k);
                const std::uint8_t t = TokenOfGroup(g & 0xFF, (g >> 8) & 0x7F7F);
                if (t != kNone) slot = t;
                if (slot == kNone) continue;
                for (const char c : TextOf(slot)) {
                    if constexpr (Padded) o = fold.Put(c, o, LfBreaks);
                    else *o++ = c;
                }
            }
            unsigned char* const next = placed(i);
            std::memmove(next, buf + 3 * groups, have - 3 * groups);
            buf = next;
            have -= 3 * groups;
        }
        for (std::size_t k = 0; k < have; ++k) s_.group[k] = buf[k];
        s_.groupLen = static_cast<std::uint8_t>(have);
        s_.slot = slot;
        s_.fold = fold;
        out = o;
        return i;
    }

    bool GroupIsAscii() const {
        for (unsigned k = 0; k < s_.groupLen; ++k)
            if (s_.group[k] >= 0x80) return false;
        return true;
    }

    // Decodes p[i, end) (n is where the piece ends; a character may run
    // past `end`). Returns where it stopped.
    template <bool Accelerated>
    std::size_t Block(const unsigned char* p, std::size_t i, std::size_t end, std::size_t n, char*& out) {
        char* o = out;
        // Out of step, the groups come back to a byte every few characters,
        // where the fast loops would stop again at once: after a try that
        // took less than a few groups, the model's steps go on for 128 bytes
        // before the next, twice as long after each such try in a row.
        std::size_t retry = 0, gap = 128;
        while (i < end) {
            if (s_.groupLen == 0 && s_.fold.Empty() && i >= retry) {
                const std::size_t from = i;
                if constexpr (Accelerated) {
                    DecodeCarry carry{s_.slot, i > 0 ? p[i - 1] == '\r' : s_.afterCR, s_.lfBreaks};
                    const std::size_t used = accelerator_(p + i, end - i, o, carry);
                    if (used > 0) {
                        i += used;
                        s_.slot = carry.slot;
                    }
                }
                std::size_t last = kNoGroup;
                i = InStepRuns<Padded>(p, i, end, n, o, last);
                if (last != kNoGroup) s_.slot = LastGroupToken(p, last + (Padded && IsSpecialByte(p[last]) ? 1 : 3));
                if (i >= end) break;
                if (i - from >= 32) {
                    gap = 128;
                } else {
                    retry = i + gap;
                    gap = std::min<std::size_t>(2 * gap, 4096);
                }
            }
            // The model's steps, on ASCII bytes up to where the fast loops
            // are tried again.
            const unsigned b = p[i];
            if (b < 0x80 && kGroupTokens.usable && GroupIsAscii()) {
                i = ModelRun(p, i, i >= retry ? i + 1 : std::min(end, retry), o);
                continue;
            }
            // One character of the input.
            if (b >= 0x80) {
                const int status = Utf8Status(p + i, n - i);
                if (status == 0) {  // cut short by the end of the piece
                    s_.partialLen = static_cast<std::uint8_t>(n - i);
                    std::memcpy(s_.partial, p + i, n - i);
                    i = n;
                    break;
                }
                if (status < 0 && stopAtMalformed_) {
                    malformed_ = i;
                    break;
                }
                i += status > 0 ? static_cast<std::size_t>(status) : 1;
                o = Unit(kOther, o);
            } else {
                if (LoneLF(p, i)) o = Pad('\r', o);
                ++i;
                o = Pad(b, o);
            }
        }
        out = o;
        return i;
    }

    static constexpr std::size_t kAllWellFormed = ~std::size_t{0};

    DecoderState& s_;
    const DecodeFn accelerator_;
    const ReadFn reader_;
    const PadFn padder_;
    bool stopAtMalformed_ = false;
    std::size_t malformed_ = kAllWellFormed;  // where Block or ResumePartial stopped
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
    detail::Decoder<true>(State(), &detail::ActiveAccelerators()).Feed(reinterpret_cast<const unsigned char*>(Piece.data()), Piece.size(), out);
}

std::size_t EnglishDecoder::FeedWellFormed(std::string_view Piece, Sink& out) {
    return detail::Decoder<true>(State(), &detail::ActiveAccelerators())
        .FeedWellFormed(reinterpret_cast<const unsigned char*>(Piece.data()), Piece.size(), out);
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
