// Where the pomfi filter's output goes: a Sink over a file descriptor.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "lines.h"
#include "pomfi.h"

namespace pomfi::cli {

// Writes all of p[0, n) to fd; returns 0 or errno.
inline int WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return 0;
}


// The engine's output: a buffer written to a file descriptor when it holds
// `flushSize` bytes or when a reservation does not fit. With `foldCrLf` every
// CR LF is written as LF, through a second buffer; a CR at the end of the
// buffer is held back until the byte after it is known. After a failed write
// the output is dropped and `error` says why.
class FdSink final : public Sink {
public:
    FdSink(int fd, std::size_t flushSize, bool foldCrLf)
        : fd_(fd), flushSize_(flushSize), fold_(foldCrLf) {
        // Room for a full buffer plus the engine's largest single reservation.
        Grow(flushSize + 256 * 1024);
    }

    char* Reserve(std::size_t n) override {
        if (cap_ - len_ < n) {
            Flush(false);
            if (cap_ - len_ < n) Grow(len_ + n);
        }
        return buf_.get() + len_;
    }

    void Commit(std::size_t k) override { len_ += k; }

    void FlushIfFull() {
        if (len_ >= flushSize_) Flush(false);
    }

    // Writes everything, a held CR included.
    void FlushAll() { Flush(true); }

    int error() const { return error_; }

private:
    void Grow(std::size_t cap) {
        // Zeroed, with slack for the conversion's reads past the end.
        auto bigger = std::make_unique<char[]>(cap + kLineSlack);
        if (len_ > 0) std::memcpy(bigger.get(), buf_.get(), len_);
        buf_ = std::move(bigger);
        if (fold_) folded_ = std::make_unique_for_overwrite<char[]>(cap + kLineSlack);
        cap_ = cap;
    }

    void Flush(bool all) {
        std::size_t n = len_;
        const bool holdCR = fold_ && !all && n > 0 && buf_[n - 1] == '\r';
        if (holdCR) --n;
        if (error_ == 0) {
            if (fold_) error_ = WriteAll(fd_, folded_.get(), FoldCrLf(buf_.get(), n, folded_.get()));
            else error_ = WriteAll(fd_, buf_.get(), n);
        }
        len_ = 0;
        if (holdCR) buf_[len_++] = '\r';
    }

    int fd_;
    std::size_t flushSize_;
    bool fold_;
    std::unique_ptr<char[]> buf_;
    std::unique_ptr<char[]> folded_;
    std::size_t cap_ = 0;
    std::size_t len_ = 0;
    int error_ = 0;
};

}  // namespace pomfi::cli
