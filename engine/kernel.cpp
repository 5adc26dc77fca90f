/*
 * Picks, at run time, which table of vector functions the coders use, from the instruction sets
 * the processor reports. Best chooses the widest supported table once, at start-up, to fill
 * g_active. UseKernel replaces it only when AcceleratorsFor finds that kernel supported.
 * ActiveAccelerators reads it with acquire ordering, paired with the release store in UseKernel,
 * so a reader sees the table a switch published. A null entry, such as every function entry of
 * kScalar, leaves that work to the scalar code, as CheckUtf8 shows.
 */
#include <atomic>

#include "accelerators.h"
#include "pomfi.h"

namespace pomfi {
namespace detail {

bool CpuHasAvx2() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

bool CpuHasAvx512() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    // AVX2 is required here as well, because the AVX-512 table still uses the AVX2 group reader
    // and padding.
    return CpuHasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2");
#else
    return false;
#endif
}

namespace {

constexpr Accelerators kScalar{Kernel::Scalar, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
constexpr Accelerators kAvx2{Kernel::Avx2, EncodeAvx2,   DecodeAvx2, ReadGroupsAvx2, PadAvx2,
                             nullptr,      FindSkipAvx2, FindCountAvx2};
// (The AVX-512 decoder pads and reads out of step itself; what it leaves,
// the AVX2 padding and reader take.)
constexpr Accelerators kAvx512{Kernel::Avx512,    EncodeAvx512,   DecodeAvx512,   ReadGroupsAvx2, PadAvx2,
                               Utf8PrefixAvx512, FindSkipAvx512, FindCountAvx512};

const Accelerators* Best() { return CpuHasAvx512() ? &kAvx512 : CpuHasAvx2() ? &kAvx2 : &kScalar; }

// Written by UseKernel, read once by every coder call.
std::atomic<const Accelerators*> g_active{Best()};

}  // namespace

const Accelerators* AcceleratorsFor(Kernel k) {
    switch (k) {
        case Kernel::Auto: return Best();
        case Kernel::Scalar: return &kScalar;
        // A null result for an unsupported kernel is what makes UseKernel return false and keep
        // the current table.
        case Kernel::Avx2: return CpuHasAvx2() ? &kAvx2 : nullptr;
        case Kernel::Avx512: return CpuHasAvx512() ? &kAvx512 : nullptr;
    }
    return nullptr;
}

const Accelerators& ActiveAccelerators() { return *g_active.load(std::memory_order_acquire); }

}  // namespace detail

bool UseKernel(Kernel k) {
    const detail::Accelerators* a = detail::AcceleratorsFor(k);
    if (a == nullptr) return false;
    detail::g_active.store(a, std::memory_order_release);
    return true;
}

Kernel ActiveKernel() { return detail::ActiveAccelerators().kernel; }

}  // namespace pomfi
