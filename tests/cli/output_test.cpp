// The filter's output sink on its own.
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
std::string Written(const std::vector<std::string>& pieces, std::size_t flushSize) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    pomfi::cli::FdSink sink(::fileno(file), flushSize);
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

TEST(FdSink, WritesEveryPieceInOrderWhateverTheFlushSize) {
    const std::vector<std::string> pieces = {"a\r", "", "\nb", "\r", "c"};
    for (const std::size_t flushSize : {std::size_t{1}, std::size_t{2}, std::size_t{1} << 20})
        EXPECT_EQ(Written(pieces, flushSize), "a\r\nb\rc") << flushSize;
}

// A reservation larger than the buffer still gets its room.
TEST(FdSink, GrowsForALargeReservation) {
    const std::string big(3 << 20, 'm');
    EXPECT_EQ(Written({"x\r", big, "\r\ny"}, 1 << 10), "x\r" + big + "\r\ny");
}

}  // namespace
