#include "kernels.h"
#include "pomfi.h"

namespace pomfi {
namespace detail {
bool g_avx512 = CpuHasAvx512();
}

bool UseKernel(Kernel k) {
    switch (k) {
        case Kernel::Auto:
            detail::g_avx512 = detail::CpuHasAvx512();
            return true;
        case Kernel::Scalar:
            detail::g_avx512 = false;
            return true;
        case Kernel::Avx512:
            if (!detail::CpuHasAvx512()) return false;
            detail::g_avx512 = true;
            return true;
        case Kernel::Avx2:
            return false;  // no AVX2 kernel is built: the scalar code serves processors without AVX-512
    }
    return false;
}

Kernel ActiveKernel() { return detail::g_avx512 ? Kernel::Avx512 : Kernel::Scalar; }

}  // namespace pomfi
