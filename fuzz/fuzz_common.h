// What the fuzz targets share: how an input becomes a text and a way of
// cutting it into pieces, and how a translator is held to its expected output
// on every kernel, in both line-break modes, whole and in pieces.
//
// An input is three bytes of settings and then a body:
//   byte 0  flags. Bit 2: (to_english) decode the Pomfi form of the body.
//           Bit 7: the text is made long from the body (or its Pomfi form),
//           to cross the engine's 64 KiB blocks: bits 0-1 say how (see
//           Lengthen), bits 3-6 how long (see LongLength).
//   byte 1  where the text is first cut when it is fed in pieces
//   byte 2  the size of the pieces after that (0: the rest in one piece)
// Inputs without bit 7 are short enough for the reference model; long ones
// are held to the scalar kernel, and to the reference model on a window.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pomfi.h"

namespace pomfi::fuzz {

constexpr std::size_t kHeader = 3;
constexpr std::uint8_t kPomfiForm = 0x04;
constexpr std::uint8_t kLong = 0x80;

// How a long text is made from the body (flag bits 0-1).
enum class Shape : std::uint8_t {
    Tiled = 0,    // the body repeated
    RunFirst = 1, // a run of the body's first byte, then the rest of the body
    RunLast = 2,  // the rest of the body, then a run of its first byte
    Tiled2 = 3,   // the same as Tiled
};

// The length of a long text: a 64 KiB block give or take a few bytes, so
// that the text ends just before, on or just after a block edge; or well past
// the edge, so that a block's end is far from the end of its piece; or about
// two blocks.
inline std::size_t LongLength(std::uint8_t flags) {
    static constexpr int kOffsets[16] = {-64,  -3,   -2,    -1,    0,     1,     2,     64,
                                         1000, 4099, 16384, 32767, 65535, 65536, 65537, 65600};
    return static_cast<std::size_t>(65536 + kOffsets[(flags >> 3) & 15u]);
}

inline std::string Lengthen(std::string_view body, std::uint8_t flags) {
    const std::size_t length = LongLength(flags);
    std::string text;
    if (body.empty()) return text;
    text.reserve(length);
    const auto shape = static_cast<Shape>(flags & 3);
    const std::string_view rest = body.substr(1);
    const std::size_t run = length > rest.size() ? length - rest.size() : 0;
    switch (shape) {
        case Shape::RunFirst:
            text.assign(run, body[0]);
            text += rest;
            break;
        case Shape::RunLast:
            text = rest;
            text.append(run, body[0]);
            break;
        case Shape::Tiled:
        case Shape::Tiled2:
            while (text.size() < length) text += body.substr(0, length - text.size());
            break;
    }
    return text;
}

struct Input {
    std::uint8_t flags = 0;
    std::uint8_t cut = 0;
    std::uint8_t step = 0;
    std::string_view body;
    bool isLong = false;
};

inline Input Split(const std::uint8_t* data, std::size_t size) {
    Input in;
    std::uint8_t settings[kHeader] = {};
    for (std::size_t i = 0; i < kHeader && i < size; ++i) settings[i] = data[i];
    const std::size_t skip = std::min(size, kHeader);
    in.body = {reinterpret_cast<const char*>(data) + skip, size - skip};
    in.flags = settings[0];
    in.cut = settings[1];
    in.step = settings[2];
    in.isLong = (in.flags & kLong) && !in.body.empty();
    return in;
}

// The text of an input: its body (or `form` of it), made long if asked.
inline std::string TextOf(const Input& in, std::string (*form)(std::string_view) = nullptr) {
    std::string text = form ? form(in.body) : std::string(in.body);
    return in.isLong ? Lengthen(text, in.flags) : text;
}

// A way of feeding a text: a first piece, then up to `count` pieces of
// `size` bytes, then the rest in one piece.
struct Pieces {
    std::size_t first = 0;
    std::size_t size = 0;
    std::size_t count = 0;
};

// Pieces for `length` bytes from the input's settings. A long text takes at
// most 256 small pieces, so that feeding it stays cheap; the rest goes in one
// piece, which crosses blocks when it is long enough.
inline Pieces PiecesFor(const Input& in, std::size_t length) {
    Pieces p;
    p.first = length == 0 ? 0 : in.cut * 131u % (length + 1);
    p.size = in.step;
    p.count = in.step == 0 ? 0 : in.isLong ? 256 : length;
    return p;
}

// ------------------------------------------------------------------ kernels

struct KernelName {
    Kernel kernel;
    const char* name;
};

// The kernels this processor has, the scalar one first.
inline const std::vector<KernelName>& Kernels() {
    static const std::vector<KernelName> kernels = [] {
        std::vector<KernelName> k;
        for (const KernelName c : {KernelName{Kernel::Scalar, "scalar"}, KernelName{Kernel::Avx2, "AVX2"},
                                   KernelName{Kernel::Avx512, "AVX-512"}})
            if (UseKernel(c.kernel)) k.push_back(c);
        UseKernel(Kernel::Scalar);
        return k;
    }();
    return kernels;
}

// ------------------------------------------------------------------ checks

inline void PrintEscaped(const char* label, std::string_view s, std::size_t from = 0) {
    from = std::min(from, s.size());
    std::fprintf(stderr, "%s (%zu bytes", label, s.size());
    if (from > 0) std::fprintf(stderr, ", from byte %zu", from);
    std::fprintf(stderr, "): \"");
    for (const unsigned char c : s.substr(from, 400)) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') std::fputc(c, stderr);
        else std::fprintf(stderr, "\\x%02X", c);
    }
    std::fprintf(stderr, "%s\"\n", s.size() - from > 400 ? "..." : "");
}

// Aborts, so that libFuzzer keeps the input, when `actual` differs from
// `expected`; long texts are shown from a little before the first difference.
inline void CheckEqual(const char* what, const char* kernel, std::string_view text, std::string_view actual,
                       std::string_view expected) {
    if (actual == expected) return;
    const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const std::size_t at = static_cast<std::size_t>(diff.first - actual.begin());
    const std::size_t from = at > 200 ? at - 200 : 0;
    std::fprintf(stderr, "MISMATCH: %s (%s kernel), first difference at output byte %zu\n", what, kernel, at);
    PrintEscaped("text", text);
    PrintEscaped("actual", actual, from);
    PrintEscaped("expected", expected, from);
    std::abort();
}

// Aborts when `output` has a byte that is not ASCII: the translations write
// only bytes of the code table and line breaks.
inline void CheckAscii(const char* what, std::string_view text, std::string_view output) {
    const auto bad =
        std::find_if(output.begin(), output.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (bad == output.end()) return;
    const std::size_t at = static_cast<std::size_t>(bad - output.begin());
    std::fprintf(stderr, "MISMATCH: %s is not ASCII at output byte %zu\n", what, at);
    PrintEscaped("text", text);
    PrintEscaped("output", output, at > 200 ? at - 200 : 0);
    std::abort();
}

// A copy of some bytes in a heap block of exactly their size, so that
// AddressSanitizer reports a read past the end.
class Exact {
public:
    explicit Exact(std::string_view s) : bytes_(new char[s.size()]), size_(s.size()) {
        if (size_ > 0) std::memcpy(bytes_.get(), s.data(), size_);
    }
    std::string_view view() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

// A Sink that hands out heap blocks of exactly the size asked for, so that
// AddressSanitizer reports output written past a reservation.
class ExactSink final : public Sink {
public:
    explicit ExactSink(std::string& out) : out_(out) {}
    char* Reserve(std::size_t n) override {
        room_.reset(new char[n]);
        size_ = n;
        return room_.get();
    }
    void Commit(std::size_t k) override {
        if (k > size_) {
            std::fprintf(stderr, "Sink: %zu bytes committed of %zu reserved\n", k, size_);
            std::abort();
        }
        out_.append(room_.get(), k);
    }

private:
    std::string& out_;
    std::unique_ptr<char[]> room_;
    std::size_t size_ = 0;
};

// Feeds `text` to a streaming translator in the given pieces, each in a block
// of its own size. With `twice` it does so again after Finish, which must
// start afresh; the result is the last run's output.
template <class Streamer>
std::string Stream(std::string_view text, const Pieces& pieces, LineBreaks breaks, bool twice) {
    Streamer streamer(breaks);
    std::string out;
    ExactSink sink(out);
    for (int run = 0; run < (twice ? 2 : 1); ++run) {
        out.clear();
        std::size_t i = std::min(pieces.first, text.size());
        streamer.Feed(Exact(text.substr(0, i)).view(), sink);
        for (std::size_t k = 0; k < pieces.count && i < text.size(); ++k, i += pieces.size)
            streamer.Feed(Exact(text.substr(i, pieces.size)).view(), sink);
        if (i < text.size()) streamer.Feed(Exact(text.substr(i)).view(), sink);
        streamer.Finish(sink);
    }
    return out;
}

// How many texts were checked and how long they were, printed when the
// process ends (scripts/fuzz.sh shows it).
class Tally {
public:
    void Add(std::size_t length, bool isLong) {
        Count& c = isLong ? long_ : short_;
        ++c.texts;
        c.bytes += length;
        c.longest = std::max(c.longest, length);
    }
    void AddWindow(std::size_t length) {
        ++windows_.texts;
        windows_.bytes += length;
        windows_.longest = std::max(windows_.longest, length);
    }
    ~Tally() {
        std::fprintf(stderr,
                     "texts: %zu short (%zu bytes, the longest %zu), %zu long (%zu bytes, the longest %zu), "
                     "%zu windows of long ones (%zu bytes)\n",
                     short_.texts, short_.bytes, short_.longest, long_.texts, long_.bytes, long_.longest,
                     windows_.texts, windows_.bytes);
    }

private:
    struct Count {
        std::size_t texts = 0, bytes = 0, longest = 0;
    };
    Count short_, long_, windows_;
};

inline Tally& TheTally() {
    static Tally tally;
    return tally;
}

// What a translation direction gives the checks below.
struct Direction {
    std::string (*translate)(std::string_view);  // the one-shot command
    std::string (*reference)(std::string_view);  // the reference model of it
    std::string (*stepwise)(std::string_view);   // the engine's separate steps that make it up
    // The first place at or after `from` where a text may be cut so that the
    // translation of what comes before is the start of the translation of
    // the whole, and what follows translates alone as it does in the whole
    // (up to the next such place); the text's length if there is none.
    std::size_t (*cleanCut)(std::string_view text, std::size_t from);
};

// How many bytes the character at text[i] takes: a well-formed UTF-8
// sequence, or one byte that is a character of its own.
inline std::size_t CharLength(std::string_view text, std::size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0xC2 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 1;
    return n > 1 && CheckUtf8(text.substr(i, n)).validPrefix == n ? n : 1;
}

// The reference model on a window of a long text around its 64 KiB mark,
// where the engine's first block ends: the scalar kernel's translation of the
// text up to the window's end, past what it gives for the text up to the
// window's start, must be the reference model's translation of the window.
inline void CheckWindow(const Direction& d, std::string_view text, std::string_view whole) {
    constexpr std::size_t kMark = 65536, kHalf = 256;
    const std::size_t from = d.cleanCut(text, kMark - kHalf);
    if (from >= text.size()) return;
    const std::size_t to = d.cleanCut(text, std::max(from + 1, kMark + kHalf));
    UseKernel(Kernel::Scalar);
    const std::string before = d.translate(Exact(text.substr(0, from)).view());
    const std::string upTo = d.translate(Exact(text.substr(0, to)).view());
    const std::string_view window = text.substr(from, to - from);
    TheTally().AddWindow(window.size());
    CheckEqual("translation up to the window's end, against the start of the whole", "scalar", text, upTo,
               whole.substr(0, upTo.size()));
    CheckEqual("translation up to the window, against the start of the whole", "scalar", text, before,
               whole.substr(0, before.size()));
    CheckEqual("a window across the first block's end, against the reference", "scalar", window,
               std::string_view(upTo).substr(std::min(before.size(), upTo.size())), d.reference(window));
}

// Holds a direction's one-shot command and its `Streamer` to the expected
// output on every kernel, with both kinds of line breaks, whole and in
// pieces. The expected output is the reference model's for a short text and
// the scalar kernel's for a long one (held to the engine's separate steps and,
// on a window, to the reference model); with LF line breaks it is the CR LF
// output of the text with a CR put before each lone LF, each CR LF then
// written as LF. Either is ASCII.
template <class Streamer>
void CheckEveryKernel(const Direction& d, std::string_view text, const Pieces& pieces, bool isLong,
                      std::string (*lfToCrLf)(std::string_view), std::string (*crLfToLf)(std::string_view)) {
    TheTally().Add(text.size(), isLong);
    const Exact whole(text);
    std::string crlf, lf;
    if (isLong) {
        UseKernel(Kernel::Scalar);
        crlf = d.translate(whole.view());
        CheckEqual("one-shot against the separate steps", "scalar", text, crlf, d.stepwise(text));
        CheckWindow(d, text, crlf);
        lf = crLfToLf(d.translate(Exact(lfToCrLf(text)).view()));
    } else {
        crlf = d.reference(text);
        lf = crLfToLf(d.reference(lfToCrLf(text)));
    }
    CheckAscii("the output", text, crlf);
    CheckAscii("the output with LF line breaks", text, lf);
    const Pieces onePiece{text.size(), 0, 0};
    for (const auto& [kernel, name] : Kernels()) {
        UseKernel(kernel);
        if (!isLong || kernel != Kernel::Scalar) CheckEqual("one-shot", name, text, d.translate(whole.view()), crlf);
        CheckEqual("in pieces", name, text, Stream<Streamer>(text, pieces, LineBreaks::CrLf, !isLong), crlf);
        if (!isLong)  // for a long text the pieces mostly end in one long piece already
            CheckEqual("with LF line breaks, in one piece", name, text,
                       Stream<Streamer>(text, onePiece, LineBreaks::Lf, false), lf);
        CheckEqual("with LF line breaks, in pieces", name, text,
                   Stream<Streamer>(text, pieces, LineBreaks::Lf, !isLong), lf);
    }
    UseKernel(Kernel::Scalar);
}

}  // namespace pomfi::fuzz
