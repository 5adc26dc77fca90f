#include "filter.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include <unistd.h>

#include "lines.h"
#include "output.h"
#include "pomfi.h"

namespace pomfi::cli {
namespace {

// Reads `in` to the end or the first bad UTF-8 sequence, feeding `engine`.
template <class Engine>
FilterResult Run(Engine& engine, int in, int out, const FilterOptions& options) {
    constexpr std::size_t kCarry = 4;  // room before a block for a sequence the last read cut short
    const std::size_t readSize = options.readSize > 0 ? options.readSize : 1;
    // Zeroed, with slack for the conversion's reads past the end.
    auto block = std::make_unique<char[]>(kCarry + readSize + kLineSlack);
    char* const data = block.get() + kCarry;
    auto expanded = std::make_unique_for_overwrite<char[]>(2 * (kCarry + readSize) + kLineSlack);
    bool afterCR = false;
    FdSink sink(out, options.flushSize, !options.raw);

    FilterResult result;
    std::uint64_t offset = 0;  // input offset of the first byte not yet fed
    std::size_t carried = 0;   // bytes of a cut-short sequence held before `data`
    for (;;) {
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
        const std::string_view chunk(data - carried, carried + static_cast<std::size_t>(got));
        const Utf8Check check = CheckUtf8(chunk);
        const std::string_view valid = chunk.substr(0, check.validPrefix);
        if (options.raw)
            engine.Feed(valid, sink);
        else
            engine.Feed({expanded.get(), ExpandLineFeeds(valid.data(), valid.size(), expanded.get(), afterCR)}, sink);
        offset += valid.size();
        if (sink.error() != 0) break;
        if (!check.incompleteTail && valid.size() < chunk.size()) {
            result = {Outcome::InvalidUtf8, offset, 0};
            break;
        }
        carried = chunk.size() - valid.size();  // at most 3 bytes
        std::memmove(data - carried, valid.data() + valid.size(), carried);
        sink.FlushIfFull();
        if (sink.error() != 0) break;
    }
    if (sink.error() == 0) {
        engine.Finish(sink);
        sink.FlushAll();
    }
    if (sink.error() != 0) result = {sink.error() == EPIPE ? Outcome::PipeClosed : Outcome::WriteError, 0, sink.error()};
    return result;
}

}  // namespace

FilterResult RunFilter(int in, int out, const FilterOptions& options) {
    if (options.direction == Direction::ToPomfi) {
        PomfiEncoder encoder;
        return Run(encoder, in, out, options);
    }
    EnglishDecoder decoder;
    return Run(decoder, in, out, options);
}

}  // namespace pomfi::cli
