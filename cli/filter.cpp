#include "filter.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include <unistd.h>

#include "mapped_input.h"
#include "output.h"
#include "pomfi.h"

namespace pomfi::cli {
namespace {

// The length of the sequence cut short by the end of `chunk` (0 to 3 bytes),
// 0 when the text there is whole or malformed.
std::size_t CutShortTail(std::string_view chunk) {
    for (std::size_t k = 1; k <= 3 && k <= chunk.size(); ++k) {
        const auto b = static_cast<unsigned char>(chunk[chunk.size() - k]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const Utf8Check check = CheckUtf8(chunk.substr(chunk.size() - k));
        return check.validPrefix == 0 && check.incompleteTail ? k : 0;
    }
    return 0;
}

// Reads `in` to the end or the first bad UTF-8 sequence, feeding `engine`.
template <class Engine>
FilterResult Run(Engine& engine, int in, int out, const FilterOptions& options, UntranslatableSummary* untranslatable) {
    constexpr std::size_t kCarry = 4;  // room before a block for a sequence the last read cut short
    const std::size_t readSize = options.readSize > 0 ? options.readSize : 1;
    auto block = std::make_unique_for_overwrite<char[]>(kCarry + readSize);
    char* const data = block.get() + kCarry;
    FdSink sink(out, options.flushSize);
    UntranslatableFinder finder(options.direction == Direction::ToEnglish ? UntranslatableFinder::Direction::ToEnglish
                                                                           : UntranslatableFinder::Direction::ToPomfi);

    // A regular file is read in place as far as it reaches now; read() goes
    // on with what is written to it later, and with any other input.
    MappedInput mapped(in, options.mapFiles ? readSize : std::numeric_limits<std::size_t>::max(), options.inputName);

    FilterResult result;
    std::uint64_t offset = 0;  // input offset of the first byte not yet fed
    std::size_t carried = 0;   // bytes of a cut-short sequence held before `data`
    for (;;) {
        std::string_view chunk;
        if (mapped.More()) {
            chunk = mapped.Next(readSize);
            // A mapped block that follows one with a cut-short sequence starts
            // another sequence.
            if (carried > 0) {
                result = {Outcome::InvalidUtf8, offset, 0};
                break;
            }
        } else {
            const ssize_t got = ::read(in, data, readSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                result = {Outcome::ReadError, offset, errno};
                break;
            }
            if (got == 0) {
                if (carried > 0) result = {Outcome::InvalidUtf8, offset, 0};
                break;
            }
            chunk = std::string_view(data - carried, carried + static_cast<std::size_t>(got));
        }
        const std::size_t tail = CutShortTail(chunk);  // held until the next read completes it
        std::string_view whole = chunk.substr(0, chunk.size() - tail);
        // A sequence cut short by the start of another one is malformed.
        bool cutByTail = false;
        for (std::size_t k; tail > 0 && (k = CutShortTail(whole)) > 0; cutByTail = true) whole.remove_suffix(k);
        // The engine checks UTF-8 in its own pass and stops at a bad byte.
        const std::string_view valid = whole.substr(0, engine.FeedWellFormed(whole, sink));
        if (untranslatable) finder.FeedWellFormed(valid);
        offset += valid.size();
        if (sink.error() != 0) break;
        if (valid.size() < whole.size() || cutByTail) {
            result = {Outcome::InvalidUtf8, offset, 0};
            break;
        }
        carried = tail;
        std::memmove(data - carried, valid.data() + valid.size(), carried);
        sink.FlushIfFull();
        if (sink.error() != 0) break;
    }
    if (sink.error() == 0) {
        engine.Finish(sink);
        sink.FlushAll();
    }
    if (sink.error() != 0) result = {sink.error() == EPIPE ? Outcome::PipeClosed : Outcome::WriteError, 0, sink.error()};
    if (untranslatable) {
        finder.Finish();
        untranslatable->count = finder.Count();
        untranslatable->runs = finder.LetterRuns();
        if (finder.First()) untranslatable->first = *finder.First();
    }
    return result;
}

}  // namespace

FilterResult RunFilter(int in, int out, const FilterOptions& options, UntranslatableSummary* untranslatable) {
    const LineBreaks breaks = options.raw ? LineBreaks::CrLf : LineBreaks::Lf;
    if (options.direction == Direction::ToPomfi) {
        PomfiEncoder encoder(breaks);
        return Run(encoder, in, out, options, untranslatable);
    }
    EnglishDecoder decoder(breaks);
    return Run(decoder, in, out, options, untranslatable);
}

}  // namespace pomfi::cli
