// The filter's output sink on its own: line breaks folded across flushes,
// whatever piece of output a flush ends in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "output.h"

namespace {

// Commits `pieces` one by one to an FdSink over a temporary file, flushing
// after each when the sink holds `flushSize` bytes; returns the file.
std::string Written(const std::vector<std::string>& pieces, bool fold, std::size_t flushSize) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    pomfi::cli::FdSink sink(::fileno(file), flushSize, fold);
    for (const std::string& piece : pieces) {
        std::memcpy(sink.Reserve(piece.size()), piece.data(), piece.size());
        sink.Commit(piece.size());
        sink.FlushIfFull();
    }
    sink.FlushAll();
    EXPECT_EQ(sink.error(), 0);
    std::string out;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) out += static_cast<char>(c);
    std::fclose(file);
    return out;
}

TEST(FdSink, FoldsLineBreaksAcrossFlushes) {
    struct {
        const char* what;
        std::vector<std::string> pieces;
        std::string folded;
    } cases[] = {
        // A piece ending in CR, the next starting with LF: one line break.
        {"split_pair", {"a\r", "\nb"}, "a\nb"},
        // A CR held back, then a piece that does not start with LF.
        {"held_lone_cr", {"a\r", "b\r\n"}, "a\rb\n"},
        // A lone CR is the last byte of all.
        {"cr_at_end", {"a\r\n", "\r"}, "a\n\r"},
        // Runs of CRs, split everywhere.
        {"cr_runs", {"\r", "\r", "\n\r", "\r\n", "\n"}, "\r\n\r\n\n"},
        {"empty_pieces", {"", "\r", "", "\n", ""}, "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string whole;
        for (const auto& p : c.pieces) whole += p;
        // Flushing after every piece, and only at the end.
        EXPECT_EQ(Written(c.pieces, true, 1), c.folded);
        EXPECT_EQ(Written(c.pieces, true, 1 << 20), c.folded);
        // Unfolded, the bytes pass as they are.
        EXPECT_EQ(Written(c.pieces, false, 1), whole);
    }
}

// A reservation larger than the buffer still gets its room.
TEST(FdSink, GrowsForALargeReservation) {
    const std::string big(3 << 20, 'm');
    EXPECT_EQ(Written({"x\r", big, "\r\ny"}, true, 1 << 10), "x\r" + big + "\ny");
}

}  // namespace
