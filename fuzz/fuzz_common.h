// What the fuzz targets share: how an input is split into settings and text,
// and how a failed check is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pomfi.h"

namespace pomfi::fuzz {

// The first three bytes of a fuzz input are settings; the rest is the text.
struct Input {
    std::uint8_t flags = 0;
    std::size_t cut = 0;   // where the text is first split, at most its length
    std::size_t step = 0;  // then pieces of this many bytes (0: the rest at once)
    std::string_view text;
};

inline Input Split(const std::uint8_t* data, std::size_t size) {
    Input in;
    std::uint8_t settings[3] = {};
    for (std::size_t i = 0; i < 3 && i < size; ++i) settings[i] = data[i];
    const std::size_t skip = size < 3 ? size : 3;
    in.text = {reinterpret_cast<const char*>(data) + skip, size - skip};
    in.flags = settings[0];
    in.cut = in.text.empty() ? 0 : settings[1] * 131u % (in.text.size() + 1);
    in.step = settings[2];
    return in;
}

// Selects the kernel from two bits of the flags; one the processor lacks
// falls back to Scalar.
inline void ChooseKernel(std::uint8_t flags) {
    static constexpr Kernel kKernels[] = {Kernel::Scalar, Kernel::Auto, Kernel::Avx2, Kernel::Avx512};
    if (!UseKernel(kKernels[flags & 3])) UseKernel(Kernel::Scalar);
}

inline void PrintEscaped(const char* label, std::string_view s) {
    std::fprintf(stderr, "%s (%zu bytes): \"", label, s.size());
    for (const unsigned char c : s.substr(0, 400)) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') std::fputc(c, stderr);
        else std::fprintf(stderr, "\\x%02X", c);
    }
    std::fprintf(stderr, "%s\"\n", s.size() > 400 ? "..." : "");
}

// Aborts, so that libFuzzer keeps the input, when `actual` differs from `expected`.
inline void CheckEqual(const char* what, std::string_view text, std::string_view actual, std::string_view expected) {
    if (actual == expected) return;
    std::fprintf(stderr, "MISMATCH: %s (kernel %d)\n", what, static_cast<int>(ActiveKernel()));
    PrintEscaped("text", text);
    PrintEscaped("actual", actual);
    PrintEscaped("expected", expected);
    std::abort();
}

// Runs a streaming translator over `text` cut at `cut` and then in pieces of
// `step` bytes, twice (the second run checks that Finish starts afresh).
template <class Streamer>
std::string Stream(std::string_view text, std::size_t cut, std::size_t step, LineBreaks breaks = LineBreaks::CrLf) {
    Streamer streamer(breaks);
    std::string out;
    StringSink sink(out);
    for (int run = 0; run < 2; ++run) {
        if (run == 1) out.clear();
        streamer.Feed(text.substr(0, cut), sink);
        for (std::size_t i = cut; i < text.size();) {
            const std::size_t n = step == 0 ? text.size() - i : step;
            streamer.Feed(text.substr(i, n), sink);
            i += n;
        }
        streamer.Finish(sink);
    }
    return out;
}

}  // namespace pomfi::fuzz
