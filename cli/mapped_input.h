// A regular file read in place: mapped into memory a window at a time, so
// that the filter's blocks are not copied out of the page cache first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pomfi::cli {

class MappedInput {
public:
    // Maps the bytes of `fd` from its offset to its end, when it is a regular
    // file holding at least `minSize` of them and the system can map it;
    // otherwise maps nothing. The file offset is moved to the end of what is
    // mapped, so that read() goes on with anything written to the file later.
    //
    // A file that shrinks while it is mapped cannot be read past its new end;
    // the process then says "pomfi: NAME: file shrank while being read" and
    // exits with status 1 (nothing can be read in its place).
    MappedInput(int fd, std::size_t minSize, const std::string& name);
    ~MappedInput();
    MappedInput(const MappedInput&) = delete;
    MappedInput& operator=(const MappedInput&) = delete;

    // Whether mapped bytes remain.
    bool More() const { return pos_ < end_; }

    // The next block of the mapped bytes: `size` of them (at least 4, at most
    // 2 MiB), or fewer so that no character runs into the next block; the
    // rest at the end. A block but the last ends before a byte that starts a
    // character of two or more bytes, or where no such character can cross.
    // The block stays readable until the next call. Needs More().
    std::string_view Next(std::size_t size);

private:
    bool MapWindow(std::size_t from);
    void Unmap();

    int fd_;
    std::size_t pos_ = 0, end_ = 0;  // file offsets: the next byte, the end of the mapped range
    std::size_t windowStart_ = 0;    // file offset of the window's first byte (page aligned)
    const char* window_ = nullptr;   // mapped bytes from windowStart_ ...
    std::size_t windowSize_ = 0;     // ... this many
};

}  // namespace pomfi::cli
