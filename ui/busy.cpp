#include "busy.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__unix__)
#include <sys/mman.h>
#endif

namespace pomfi::ui {
namespace {

// The busy cursor while it lives. The platform sends the change to the
// display at once (X11 flushes its connection), so it shows while the command
// runs without the event loop, which must not run before the command ends.
class BusyCursor {
public:
    explicit BusyCursor(bool show) : shown_(show) {
        if (shown_) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor() {
        if (shown_) QApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool shown_;
};

// `unchanged`: the command was not run.
void SayOutOfMemory(QWidget& window, bool unchanged) {
    QMessageBox::warning(&window, window.windowTitle(),
                         unchanged ? QStringLiteral("There is not enough memory to do this with so large a text.\n"
                                                    "Nothing has been changed.")
                                   : QStringLiteral("There was not enough memory to finish this with so large a "
                                                    "text."));
}

}  // namespace

void RunCommand(QWidget& window, qsizetype units, const std::function<void()>& command) {
    const bool large = units >= kLargeUnits;
    bool refused = false, ranOut = false;
    {
        BusyCursor busy(large);
        try {
            command();
        } catch (const NotEnoughMemory&) {
            refused = true;
        } catch (const std::bad_alloc&) {
            ranOut = true;
        }
        if (units >= kGiveBackUnits || refused || ranOut) GiveBackFreeMemory();
    }
    if (refused || ranOut) SayOutOfMemory(window, refused);
}

namespace {

bool HaveMemory(std::size_t bytes) {
    if (bytes == 0) return true;
#if defined(__unix__)
    // Mapped as the allocator maps a large block, so that the same limits
    // (address space, commit accounting) apply.
    void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return false;
    munmap(room, bytes);
    return true;
#else
    void* volatile room = std::malloc(bytes);
    std::free(room);
    return room != nullptr;
#endif
}

}  // namespace

void RequireMemory(std::size_t bytes) {
    if (!HaveMemory(bytes)) throw NotEnoughMemory();
}

void GiveBackFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

std::size_t DocumentBytes(qsizetype units, qsizetype lines) {
    constexpr std::size_t kBytesPerLine = 512;
    return 2 * sizeof(char16_t) * static_cast<std::size_t>(units) + kBytesPerLine * static_cast<std::size_t>(lines);
}

}  // namespace pomfi::ui
