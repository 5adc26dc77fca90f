#include "pomfi.h"

namespace pomfi {
namespace {
Kernel g_kernel = Kernel::Scalar;
}

bool UseKernel(Kernel k) {
    if (k == Kernel::Auto || k == Kernel::Scalar) {
        g_kernel = Kernel::Scalar;
        return true;
    }
    return false;
}

Kernel ActiveKernel() { return g_kernel; }

}  // namespace pomfi
