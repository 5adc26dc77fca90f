// Plain text to Pomfi text, one pass, in pieces of any size.
#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "pomfi.h"
#include "accelerators.h"
#include "fold.h"
#include "table.h"

namespace pomfi {
namespace detail {

// What a PomfiEncoder carries from one piece to the next.
struct EncoderState {
    std::uint64_t pendingSpaces = 0;
    std::uint8_t slot = kNone;  // token of the repeated code
    bool started = false;       // a character other than a space was seen
    LineBreakFold fold;         // an "x13" waits to see whether "x10" follows
    bool lfBreaks = false;      // LineBreaks::Lf
    bool afterCR = false;       // the last byte fed was a CR
    std::uint8_t partialLen = 0;
    std::uint8_t partial[4] = {};  // a UTF-8 sequence cut short by the end of a piece
};

namespace {

constexpr std::size_t kBlock = 64 * 1024;  // input bytes per output reservation
constexpr std::size_t kSlack = 96;         // room for a block's carried and overhanging output

// What each token writes: up to four bytes stored at once, `len` of them kept.
// Shown: the "Speak Pomfi" output, where special characters stand as themselves.
// Raw: every token as its code.
struct Words {
    std::array<std::uint32_t, kTokens> word{};
    std::array<std::uint8_t, kTokens> len{};
};

Words MakeWords(bool shown) {
    Words w;
    for (int t = 0; t < kTokens; ++t) {
        char bytes[4] = {};
        const bool asCharacter = shown && t >= kFirstSpecial && t < kCR;
        if (asCharacter) {
            bytes[0] = kTable[t].character;
            w.len[t] = 1;
        } else {
            std::memcpy(bytes, kTable[t].code, 3);
            w.len[t] = 3;
        }
        std::memcpy(&w.word[t], bytes, 4);
    }
    return w;
}

const Words kShownWords = MakeWords(true);
const Words kRawWords = MakeWords(false);

// Per input byte, everything the fast loops need in one 64-bit word: what it
// writes in bits 0-31 (four bytes stored, `len` kept), then len, its token and
// whether it is simple (an ASCII character with a code that needs no
// look-around). The fields are read with the helpers below.
constexpr std::uint64_t kPackedSimple = std::uint64_t{1} << 48;
// Set in the word of every byte with a code: eight words ANDed lack it when
// one of the bytes has none.
constexpr std::uint64_t kPackedCoded = std::uint64_t{1} << 49;

std::array<std::uint64_t, 256> MakePacked(const Words& words, bool shown) {
    std::array<std::uint64_t, 256> packed{};
    for (int b = 0; b < 256; ++b) {
        const std::uint8_t t = kTokenOfByte[b];
        if (t == kNone) continue;
        const bool simple = !shown || t < kCR;
        packed[b] = words.word[t] | std::uint64_t{words.len[t]} << 32 | std::uint64_t{t} << 40 |
                    (simple ? kPackedSimple : 0) | kPackedCoded;
    }
    return packed;
}

inline std::uint32_t PackedBytes(std::uint64_t w) { return static_cast<std::uint32_t>(w); }
inline std::uint8_t PackedLen(std::uint64_t w) { return static_cast<std::uint8_t>(w >> 32); }
inline std::uint8_t PackedToken(std::uint64_t w) { return static_cast<std::uint8_t>(w >> 40); }

// Writes a packed word's bytes at o (four stored, `len` kept); returns the
// new end.
inline char* PutPacked(char* o, std::uint64_t w) {
    const std::uint32_t bytes = PackedBytes(w);
    std::memcpy(o, &bytes, 4);
    return o + PackedLen(w);
}

const std::array<std::uint64_t, 256> kShownPacked = MakePacked(kShownWords, true);
const std::array<std::uint64_t, 256> kRawPacked = MakePacked(kRawWords, false);

// The packed word a slot writes again for a character without a code
// (kNothing, simple and empty, when there is no slot yet). In the shown form
// an LF's is its code as text, "x10": with nothing held by the fold it
// passes the fold at once, and the loops that take simple words never write
// an "x13" for it to complete, so it is simple too. (A CR's may fold with
// an LF later: it stays for the fold.)
constexpr std::uint64_t kNothing = kPackedSimple | std::uint64_t{kNone} << 40;

template <bool Shown>
std::uint64_t SlotWord(std::uint8_t slot) {
    constexpr const std::array<std::uint64_t, 256>& kPacked = Shown ? kShownPacked : kRawPacked;
    if (slot == kNone) return kNothing;
    const std::uint64_t w = kPacked[static_cast<unsigned char>(kTable[slot].character)];
    return Shown && slot == kLF ? w | kPackedSimple : w;
}

// Letters and special characters that need no look-around (in the shown
// form, all but CR and LF), and ASCII characters without a code between
// them, eight at a time with one test, then one at a time: each writes its
// packed bytes and becomes the slot, and one without a code writes the
// slot's again (the slot is carried as its packed word, from byte to byte
// by a select). Returns where it stopped.
//
// A step of eight in which every byte has a code takes one test. After a
// step with a byte without one, the next 64 steps (`fillSteps`, kept from
// call to call) go to the selects at once: where such bytes are common,
// whether a step has one is as good as random, and a branch on it costs
// more than the selects.
template <bool Shown>
std::size_t SimpleRuns(const unsigned char* p, std::size_t i, std::size_t end, char*& out, std::uint8_t& slot,
                       unsigned& fillSteps) {
    constexpr const std::array<std::uint64_t, 256>& kPacked = Shown ? kShownPacked : kRawPacked;
    std::uint64_t last = SlotWord<Shown>(slot);
    char* o = out;
    while (i + 8 <= end) {
        std::uint64_t w[8];
        std::uint64_t own = ~std::uint64_t{0};
        for (int k = 0; k < 8; ++k) {
            w[k] = kPacked[p[i + k]];
            own &= w[k];
        }
        if (fillSteps > 0 || !(own & kPackedSimple)) {
            if (fillSteps > 0) {
                --fillSteps;
            } else if (!(own & kPackedCoded)) {
                fillSteps = 64;
            }
            // Bytes without a code (their word is 0) take the slot's word;
            // only ASCII ones, as a byte >= 0x80 may start a sequence that
            // is malformed.
            std::uint64_t bytes8;
            std::memcpy(&bytes8, p + i, 8);
            if ((bytes8 & 0x8080808080808080u) != 0) break;
            std::uint64_t all = ~std::uint64_t{0}, prev = last;
            for (int k = 0; k < 8; ++k) {
                w[k] = w[k] != 0 ? w[k] : prev;
                prev = w[k];
                all &= w[k];
            }
            if (!(all & kPackedSimple)) break;
        }
        for (int k = 0; k < 8; ++k) {
            o = PutPacked(o, w[k]);
        }
        last = w[7];
        i += 8;
    }
    // One at a time up to what stopped the steps, such as a line break
    // (ASCII characters without a code still write the slot's word).
    while (i < end) {
        const unsigned b = p[i];
        const std::uint64_t w = kPacked[b] != 0 ? kPacked[b] : b < 0x80 ? last : 0;
        if (!(w & kPackedSimple)) break;
        last = w;
        o = PutPacked(o, w);
        ++i;
    }
    slot = PackedToken(last);
    out = o;
    return i;
}

// SimpleRuns, and between them the characters without a code (ASCII, or a
// well-formed sequence that ends by n), each of which writes the slot's
// code again, and the line breaks that fold at once (a CR LF, or a lone LF
// with LF line breaks). Stops at any other CR or LF in the shown form, at
// a character without a code while the slot is a CR in the shown form (its
// code goes through the fold), and at a sequence that is malformed or cut
// short. Returns where it stopped (a sequence that
// starts before `end` is taken whole).
//
// Past a stop of SimpleRuns the bytes go one at a time for up to 256 bytes;
// the slot is kept as its packed word, which a byte without a code writes
// again. (Where only a line break stopped SimpleRuns, it takes over again
// right after it.)
template <bool Shown>
std::size_t AnyRuns(const unsigned char* p, std::size_t i, std::size_t end, std::size_t n, char*& out,
                    std::uint8_t& slot, bool lfBreaks, bool afterCR) {
    constexpr const std::array<std::uint64_t, 256>& kPacked = Shown ? kShownPacked : kRawPacked;
    char* o = out;
    std::uint8_t s = slot;
    unsigned fillSteps = 0;
    while ((i = SimpleRuns<Shown>(p, i, end, o, s, fillSteps)) < end) {
        std::uint64_t slotWord = SlotWord<Shown>(s);
        const std::size_t from = i, stretch = std::min(end, i + 256);
        bool stopped = false;
        while (i < stretch) {
            const unsigned b = p[i];
            const std::uint64_t w = kPacked[b];
            const std::uint64_t use = w != 0 ? w : b < 0x80 ? slotWord : 0;
            if (!(use & kPackedSimple)) {
                // A line break (CR LF, or with LF line breaks a lone LF, which
                // stands for CR LF), a sequence, or a stop.
                if (Shown && (b == '\r' ? i + 1 < n && p[i + 1] == '\n'
                                         : b == '\n' && lfBreaks && !(i > 0 ? p[i - 1] == '\r' : afterCR))) {
                    if (!lfBreaks) *o++ = '\r';
                    *o++ = '\n';
                    slotWord = SlotWord<Shown>(kLF);
                    const bool first = i == from;
                    i += b == '\r' ? 2 : 1;
                    if (first) break;  // a line break stopped SimpleRuns, not the text
                    continue;
                }
                if (w != 0 || b < 0x80) {
                    stopped = true;
                    break;
                }
                const int status = Utf8Status(p + i, n - i);
                if (status <= 0 || !(slotWord & kPackedSimple)) {
                    stopped = true;
                    break;
                }
                o = PutPacked(o, slotWord);
                i += static_cast<std::size_t>(status);
                continue;
            }
            slotWord = use;
            o = PutPacked(o, use);
            ++i;
        }
        s = PackedToken(slotWord);
        if (stopped) break;
    }
    out = o;
    slot = s;
    return i;
}

// The encoder, in the steps of the reference model: look each character up,
// keep the slot (the last code found), write the slot's code, fold line
// breaks. Shown: "Speak Pomfi" (special characters as themselves, line
// breaks folded); otherwise the raw SpeakPomfi. With nothing held by the
// fold, the kernel's accelerator and then AnyRuns take over while they
// can.
template <bool Shown>
class Encoder {
public:
    Encoder(EncoderState& s, EncodeFn accelerator) : s_(s), accelerator_(Shown ? accelerator : nullptr) {}

    void Feed(const unsigned char* p, std::size_t n, Sink& sink) {
        if (n == 0) return;
        FeedPiece(p, n, sink);
        s_.afterCR = p[n - 1] == '\r';
    }

    // Feed up to the first malformed UTF-8; returns where that starts, or n.
    std::size_t FeedWellFormed(const unsigned char* p, std::size_t n, Sink& sink) {
        if (n == 0) return 0;
        stopAtMalformed_ = true;
        FeedPiece(p, n, sink);
        if (malformed_ == kAllWellFormed) {
            s_.afterCR = p[n - 1] == '\r';
            return n;
        }
        if (malformed_ > 0) s_.afterCR = p[malformed_ - 1] == '\r';
        return malformed_;
    }

    void Finish(Sink& sink) {
        // Trailing spaces are dropped; the bytes of a cut-short sequence are
        // characters of their own; a held "x13" is written as it is.
        if (s_.partialLen > 0) FlushSpaces(sink);  // FeedWellFormed holds spaces before a partial
        char* const start = sink.Reserve(4 * sizeof s_.partial + kSlack);
        char* o = start;
        for (int k = 0; k < s_.partialLen; ++k) o = Put(kNone, o);
        if (Shown) o = s_.fold.Flush(o);
        sink.Commit(static_cast<std::size_t>(o - start));
        const bool lfBreaks = s_.lfBreaks;
        s_ = {};
        s_.lfBreaks = lfBreaks;
    }

private:
    void FeedPiece(const unsigned char* p, std::size_t n, Sink& sink) {
        std::size_t i = ResumePartial(p, n, sink);
        if (malformed_ != kAllWellFormed || i == n) return;
        // Spaces at the end of this piece are trailing unless a later piece
        // goes on with something else: hold them as a count.
        std::size_t limit = n;
        while (limit > i && p[limit - 1] == ' ') --limit;
        if (limit == i) {
            if (s_.started) s_.pendingSpaces += n - i;
            return;
        }
        if (stopAtMalformed_) {
            FeedStoppingAtMalformed(p, i, limit, n, sink);
            return;
        }
        if (!s_.started) {
            while (p[i] == ' ') ++i;  // leading spaces are trimmed
            s_.started = true;
        }
        FlushSpaces(sink);
        while (i < limit) {
            const std::size_t end = std::min(limit, i + kBlock);
            char* const start = sink.Reserve(3 * (end - i) + kSlack);
            char* o = start;
            i = accelerator_ != nullptr ? Block<true>(p, i, end, n, o) : Block<false>(p, i, end, n, o);
            sink.Commit(static_cast<std::size_t>(o - start));
        }
        s_.pendingSpaces = n - limit;
    }

    bool MalformedAt(const unsigned char* p, std::size_t i, std::size_t n) const {
        return p[i] >= 0x80 && Utf8Status(p + i, n - i) < 0;
    }

    // FeedPiece's block loop when the text ends at the first malformed
    // sequence (Block stops there): spaces before it must stay held, so no
    // block ends inside a run of spaces, each block's leading spaces are held
    // until the character after them turns out well-formed, and the block
    // that meets the sequence is encoded again up to the spaces before it.
    void FeedStoppingAtMalformed(const unsigned char* p, std::size_t i, std::size_t limit, std::size_t n, Sink& sink) {
        // A sequence cut short by the end is held with the spaces before it.
        std::size_t cut = n;
        for (std::size_t k = n; k > i && k + 3 >= n; --k) {
            if ((p[k - 1] & 0xC0) == 0x80) continue;
            if (p[k - 1] >= 0xC0 && Utf8Status(p + k - 1, n - k + 1) == 0) cut = k - 1;
            break;
        }
        if (cut < n) {
            limit = cut;
            while (limit > i && p[limit - 1] == ' ') --limit;
        }
        FeedBlocksStoppingAtMalformed(p, i, limit, n, sink);
        if (malformed_ != kAllWellFormed) return;
        if (s_.started) s_.pendingSpaces += cut - limit;
        if (cut == n) return;
        s_.partialLen = static_cast<std::uint8_t>(n - cut);
        std::memcpy(s_.partial, p + cut, n - cut);
    }

    void FeedBlocksStoppingAtMalformed(const unsigned char* p, std::size_t i, std::size_t limit, std::size_t n, Sink& sink) {
        while (i < limit) {
            std::size_t j = i;
            while (p[j] == ' ') ++j;  // p[limit - 1] is not a space
            if (s_.started) s_.pendingSpaces += j - i;  // leading spaces are trimmed
            i = j;
            if (MalformedAt(p, i, n)) {
                malformed_ = i;
                return;
            }
            s_.started = true;
            FlushSpaces(sink);
            std::size_t end = std::min(limit, i + kBlock);
            while (p[end - 1] == ' ') --end;  // p[i] is not a space
            const EncoderState before = s_;
            char* const start = sink.Reserve(3 * (end - i) + kSlack);
            char* o = start;
            const std::size_t stop = accelerator_ != nullptr ? Block<true>(p, i, end, n, o) : Block<false>(p, i, end, n, o);
            if (malformed_ != kAllWellFormed) {
                std::size_t spaces = stop;
                while (p[spaces - 1] == ' ') --spaces;  // stops at i at the latest
                s_ = before;
                o = start;
                malformed_ = kAllWellFormed;
                if (accelerator_ != nullptr) Block<true>(p, i, spaces, stop, o);
                else Block<false>(p, i, spaces, stop, o);
                s_.pendingSpaces = stop - spaces;
                malformed_ = stop;
            }
            sink.Commit(static_cast<std::size_t>(o - start));
            if (malformed_ != kAllWellFormed) return;
            i = stop;
        }
    }

    static constexpr const Words& kWords = Shown ? kShownWords : kRawWords;

    char* PutCode(std::uint8_t t, char* o) {
        std::memcpy(o, kTable[t].code, 3);
        return o + 3;
    }

    char* LineBreak(char* o) {
        if (!s_.lfBreaks) *o++ = '\r';
        *o++ = '\n';
        return o;
    }

    // Writes the slot's code (in the shown form a special character as
    // itself), through the line-break fold. Only the line-break codes hold
    // an 'x', so the fold has work only around them.
    char* Emit(std::uint8_t t, char* o) {
        if (Shown && (t >= kCR || !s_.fold.Empty())) {
            char shown[4];
            std::memcpy(shown, &kWords.word[t], 4);
            for (int k = 0; k < kWords.len[t]; ++k) o = s_.fold.Put(shown[k], o, s_.lfBreaks);
            return o;
        }
        std::memcpy(o, &kWords.word[t], 4);
        return o + kWords.len[t];
    }

    // One character that is not trimmed: t is its token, or kNone when it has
    // no code and repeats the code before it.
    char* Put(std::uint8_t t, char* o) {
        s_.started = true;
        if (t != kNone) s_.slot = t;
        if (s_.slot != kNone) o = Emit(s_.slot, o);
        return o;
    }

    void FlushSpaces(Sink& sink) {
        while (s_.pendingSpaces > 0) {
            const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(s_.pendingSpaces, kBlock));
            char* const start = sink.Reserve(3 * k + kSlack);
            char* o = start;
            for (std::size_t j = 0; j < k; ++j) o = Put(kSpace, o);
            sink.Commit(static_cast<std::size_t>(o - start));
            s_.pendingSpaces -= k;
        }
    }

    // Completes a UTF-8 sequence that the previous piece cut short. Returns
    // the number of bytes of p it used.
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
            // Either one whole character, or held bytes that are characters of
            // their own (the new byte is then read afresh).
            const int chars = status > 0 ? 1 : s_.partialLen;
            if (status > 0) ++i;
            s_.partialLen = 0;
            FlushSpaces(sink);  // FeedWellFormed holds spaces before a partial
            char* const start = sink.Reserve(4 * 6 + kSlack);
            char* o = start;
            for (int k = 0; k < chars; ++k) o = Put(kNone, o);
            sink.Commit(static_cast<std::size_t>(o - start));
        }
        return i;
    }

    // Encodes p[i, end) (and up to three bytes past `end` that finish a
    // character; n is where the piece ends). Returns where it stopped.
    template <bool Accelerated>
    std::size_t Block(const unsigned char* p, std::size_t i, std::size_t end, std::size_t n, char*& out) {
        char* o = out;
        // Locals, since stores through `o` may alias the state as far as the
        // compiler knows.
        std::uint8_t slot = s_.slot;
        bool foldEmpty = s_.fold.Empty();
        // Where the accelerator's tries are futile again and again (a kernel
        // that leaves characters without a code to this loop, on text full
        // of them), AnyRuns goes on for 128 bytes after the third such try
        // in a row, twice as long after each further one; otherwise it takes
        // what stopped the accelerator and hands back. (A few such tries in
        // a row are common: accented letters next to each other.)
        std::size_t retry = 0, gap = 128;
        int futile = 0;
        while (i < end) {
            if (foldEmpty) {
                std::size_t stop = end;
                if constexpr (Accelerated) {
                    if (i >= retry) {
                        char* v = o;  // o itself stays in a register
                        EncodeCarry carry{slot == kNone ? static_cast<unsigned char>(0)
                                                        : static_cast<unsigned char>(kTable[slot].character),
                                          i > 0 ? p[i - 1] == '\r' : s_.afterCR, s_.lfBreaks};
                        const std::size_t used = accelerator_(p + i, end - i, n - i, v, carry);
                        o = v;
                        if (used > 0) {
                            i += used;
                            slot = kTokenOfByte[carry.slot];
                        }
                        // Futile: it stopped at a character without a code
                        // having taken nothing, or at an ASCII one within a
                        // few bytes (SimpleRuns takes those as well).
                        const bool noCode = i < end && kTokenOfByte[p[i]] == kNone;
                        if (!noCode || (used > 0 && (used >= 16 || p[i] >= 0x80))) {
                            futile = 0;
                            gap = 128;
                        } else if (++futile >= 3) {
                            retry = i + gap;
                            gap = std::min<std::size_t>(2 * gap, 4096);
                        }
                    }
                    stop = std::min(end, std::max(retry, i + 1));
                    // What stops the accelerator most often on accented text:
                    // a letter that has no code, which writes the slot's code
                    // again (a simple one, past the fold).
                    const std::uint64_t slotWord = SlotWord<Shown>(slot);
                    if (stop == i + 1 && p[i] >= 0x80 && (slotWord & kPackedSimple)) {
                        const int status = Utf8Status(p + i, n - i);
                        if (status > 0) {
                            o = PutPacked(o, slotWord);
                            i += static_cast<std::size_t>(status);
                            continue;
                        }
                    }
                }
                i = AnyRuns<Shown>(p, i, stop, n, o, slot, s_.lfBreaks, s_.afterCR);
                if (i >= end) break;
                if (i >= stop) continue;
            }
            const unsigned b = p[i];
            const std::uint8_t t = kTokenOfByte[b];
            s_.slot = slot;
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
                o = Put(kNone, o);
            } else if (Shown && t == kCR && s_.fold.Empty() && i + 1 < n && p[i + 1] == '\n') {
                s_.slot = kLF;
                o = LineBreak(o);
                i += 2;
            } else {
                // With LF line breaks a lone LF stands for CR LF.
                if (Shown && t == kLF && s_.lfBreaks && !(i > 0 ? p[i - 1] == '\r' : s_.afterCR)) o = Put(kCR, o);
                ++i;
                o = Put(t, o);
            }
            slot = s_.slot;
            foldEmpty = s_.fold.Empty();
        }
        s_.slot = slot;
        out = o;
        return i;
    }

    static constexpr std::size_t kAllWellFormed = ~std::size_t{0};

    EncoderState& s_;
    const EncodeFn accelerator_;
    bool stopAtMalformed_ = false;
    std::size_t malformed_ = kAllWellFormed;  // where Block or ResumePartial stopped
};

}  // namespace

std::string SpeakPomfiRaw(std::string_view text) {
    std::string out;
    out.reserve(3 * text.size() + kSlack);
    AppendSink sink(out);
    EncoderState state;
    Encoder<false> encoder(state, nullptr);
    encoder.Feed(reinterpret_cast<const unsigned char*>(text.data()), text.size(), sink);
    encoder.Finish(sink);
    return out;
}

}  // namespace detail

PomfiEncoder::PomfiEncoder(LineBreaks Breaks) {
    static_assert(std::is_trivially_copyable_v<detail::EncoderState> && alignof(detail::EncoderState) <= 8);
    static_assert(sizeof(detail::EncoderState) <= sizeof state_);
    new (state_) detail::EncoderState{};
    State().lfBreaks = Breaks == LineBreaks::Lf;
}

detail::EncoderState& PomfiEncoder::State() { return *std::launder(reinterpret_cast<detail::EncoderState*>(state_)); }

void PomfiEncoder::Feed(std::string_view Piece, Sink& out) {
    detail::Encoder<true>(State(), detail::ActiveAccelerators().encode).Feed(reinterpret_cast<const unsigned char*>(Piece.data()), Piece.size(), out);
}

std::size_t PomfiEncoder::FeedWellFormed(std::string_view Piece, Sink& out) {
    return detail::Encoder<true>(State(), detail::ActiveAccelerators().encode)
        .FeedWellFormed(reinterpret_cast<const unsigned char*>(Piece.data()), Piece.size(), out);
}

void PomfiEncoder::Finish(Sink& out) { detail::Encoder<true>(State(), nullptr).Finish(out); }

std::string TranslateToPomfi(std::string_view Text) {
    std::string out;
    out.reserve(3 * Text.size() + 64);
    detail::AppendSink sink(out);
    PomfiEncoder encoder;
    encoder.Feed(Text, sink);
    encoder.Finish(sink);
    return out;
}


std::string SpeakPomfi(std::string& TextInput) {
    detail::TrimSpaces(TextInput);
    return detail::SpeakPomfiRaw(TextInput);
}

}  // namespace pomfi
