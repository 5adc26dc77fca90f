#include "mapped_input.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pomfi::cli {
namespace {

// Windows of 4 MiB keep the resident mapped pages few, at one mmap() per
// window.
constexpr std::size_t kWindow = std::size_t{4} << 20;

// What the SIGBUS handler needs: the mapped window (a read in it faults when
// the file has shrunk under it) and the message to say then.
std::atomic<const char*> gWindow{nullptr};
std::atomic<std::size_t> gWindowSize{0};
char gShrunkMessage[512];
std::size_t gShrunkLength = 0;

void OnBusError(int, siginfo_t* info, void*) {
    const auto* at = static_cast<const char*>(info->si_addr);
    const char* window = gWindow.load();
    if (window != nullptr && at >= window && at < window + gWindowSize.load()) {
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, gShrunkMessage, gShrunkLength);
        ::_exit(1);
    }
    // Not ours: the default action (a SIGBUS sent by another process would
    // not come back on its own).
    ::signal(SIGBUS, SIG_DFL);
    ::raise(SIGBUS);
}

}  // namespace

MappedInput::MappedInput(int fd, std::size_t minSize, const std::string& name) : fd_(fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    if (offset < 0 || offset >= st.st_size || static_cast<std::size_t>(st.st_size - offset) < minSize) return;
    pos_ = static_cast<std::size_t>(offset);
    end_ = static_cast<std::size_t>(st.st_size);
    if (!MapWindow(pos_) || ::lseek(fd, st.st_size, SEEK_SET) < 0) {
        Unmap();
        ::lseek(fd, offset, SEEK_SET);
        pos_ = end_ = 0;
        return;
    }
    const std::string message = "pomfi: " + name + ": file shrank while being read\n";
    gShrunkLength = std::min(message.size(), sizeof gShrunkMessage);
    std::copy_n(message.data(), gShrunkLength, gShrunkMessage);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

MappedInput::~MappedInput() { Unmap(); }

bool MappedInput::MapWindow(std::size_t from) {
    Unmap();
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    windowStart_ = from / page * page;
    windowSize_ = std::min(kWindow, end_ - windowStart_);
    void* p = ::mmap(nullptr, windowSize_, PROT_READ, MAP_PRIVATE, fd_, static_cast<off_t>(windowStart_));
    if (p == MAP_FAILED) return false;
    ::madvise(p, windowSize_, MADV_SEQUENTIAL);
    window_ = static_cast<const char*>(p);
    gWindowSize.store(windowSize_);
    gWindow.store(window_);
    return true;
}

void MappedInput::Unmap() {
    if (window_ == nullptr) return;
    gWindow.store(nullptr);
    ::munmap(const_cast<char*>(window_), windowSize_);
    window_ = nullptr;
}

std::string_view MappedInput::Next(std::size_t size) {
    size = std::clamp<std::size_t>(size, 4, kWindow / 2);
    // A block lies within one window: the next window starts where the block
    // would run past this one.
    if (std::min(pos_ + size, end_) > windowStart_ + windowSize_ && !MapWindow(pos_)) {
        // The range was mapped once; a window of it can only fail for want
        // of memory, which the process cannot go on without.
        static constexpr char kNoMemory[] = "pomfi: cannot map the input\n";
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, kNoMemory, sizeof kNoMemory - 1);
        ::_exit(1);
    }
    const char* const base = window_ - windowStart_;  // file offset -> address
    std::size_t cut = std::min(pos_ + size, end_);
    if (cut < end_) {
        // The last byte of the final three that starts a character of two or
        // more bytes (0xC0 and up) begins the next block; without one, no
        // character runs across the cut.
        for (std::size_t k = cut - 1; k >= cut - 3; --k) {
            if (static_cast<unsigned char>(base[k]) >= 0xC0) {
                cut = k;
                break;
            }
        }
    }
    const std::string_view block(base + pos_, cut - pos_);
    pos_ = cut;
    return block;
}

}  // namespace pomfi::cli
