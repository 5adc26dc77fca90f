#include "kernels.h"
#include "pomfi.h"

namespace pomfi {
namespace detail {
namespace {
Kernel Best() { return CpuHasAvx512() ? Kernel::Avx512 : CpuHasAvx2() ? Kernel::Avx2 : Kernel::Scalar; }
}  // namespace

Kernel g_kernel = Best();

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
    return CpuHasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2");
#else
    return false;
#endif
}
}  // namespace detail

bool UseKernel(Kernel k) {
    switch (k) {
        case Kernel::Auto:
            detail::g_kernel = detail::Best();
            return true;
        case Kernel::Scalar:
            detail::g_kernel = k;
            return true;
        case Kernel::Avx2:
            if (!detail::CpuHasAvx2()) return false;
            detail::g_kernel = k;
            return true;
        case Kernel::Avx512:
            if (!detail::CpuHasAvx512()) return false;
            detail::g_kernel = k;
            return true;
    }
    return false;
}

Kernel ActiveKernel() { return detail::g_kernel; }

}  // namespace pomfi
