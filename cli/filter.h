// The streaming core of `pomfi`: reads a file descriptor in blocks, checks
// UTF-8, runs the engine and writes another descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pomfi.h"

namespace pomfi::cli {

enum class Direction { ToPomfi, ToEnglish };

struct FilterOptions {
    Direction direction = Direction::ToPomfi;
    // Off: LF and CR LF in the input are line breaks, and each line break in
    // the output is written as LF (the engine's LineBreaks::Lf). On: bytes
    // pass to and from the engine unchanged.
    bool raw = false;
    std::size_t readSize = 128 * 1024;   // bytes asked of each read()
    std::size_t flushSize = 256 * 1024;  // output is written once this much is held
    // A regular file of at least `readSize` bytes is mapped into memory and
    // read in place, instead of copied in with read().
    bool mapFiles = true;
    std::string inputName = "standard input";  // in messages
};

enum class Outcome {
    Done,
    InvalidUtf8,  // `position` is the 0-based input offset of the first bad byte
    ReadError,    // `error` holds errno
    WriteError,   // `error` holds errno (never EPIPE)
    PipeClosed,   // the reader of the output went away
};

// What the finder saw in the input that was read.
struct UntranslatableSummary {
    std::uint64_t count = 0;  // places
    std::uint64_t runs = 0;   // of them, runs of letters (decoding only)
    Untranslatable first;
};

struct FilterResult {
    Outcome outcome = Outcome::Done;
    std::uint64_t position = 0;
    int error = 0;
};

// Translates everything readable from `in` to `out`. On invalid UTF-8 and on a
// read error the translation of the input before it is still written. With
// `untranslatable`, also finds what the translation cannot carry over in the
// input that was read.
FilterResult RunFilter(int in, int out, const FilterOptions& options, UntranslatableSummary* untranslatable = nullptr);

}  // namespace pomfi::cli
