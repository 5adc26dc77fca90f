// Where the pomfi filter's output goes: a Sink over a file descriptor.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

#include <unistd.h>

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
// `flushSize` bytes or when a reservation does not fit. After a failed write
// the output is dropped and `error` says why.
class FdSink final : public Sink {
public:
    FdSink(int fd, std::size_t flushSize) : fd_(fd), flushSize_(flushSize) {
        // Room for a full buffer plus the engine's largest single reservation.
        Grow(flushSize + 256 * 1024);
    }

    char* Reserve(std::size_t n) override {
        if (cap_ - len_ < n) {
            Flush();
            if (cap_ - len_ < n) Grow(len_ + n);
        }
        return buf_.get() + len_;
    }

    void Commit(std::size_t k) override { len_ += k; }

    void FlushIfFull() {
        if (len_ >= flushSize_) Flush();
    }

    void FlushAll() { Flush(); }

    int error() const { return error_; }

private:
    void Grow(std::size_t cap) {
        auto bigger = std::make_unique_for_overwrite<char[]>(cap);
        if (len_ > 0) std::memcpy(bigger.get(), buf_.get(), len_);
        buf_ = std::move(bigger);
        cap_ = cap;
    }

    void Flush() {
        if (error_ == 0) error_ = WriteAll(fd_, buf_.get(), len_);
        len_ = 0;
    }

    int fd_;
    std::size_t flushSize_;
    std::unique_ptr<char[]> buf_;
    std::size_t cap_ = 0;
    std::size_t len_ = 0;
    int error_ = 0;
};

}  // namespace pomfi::cli
