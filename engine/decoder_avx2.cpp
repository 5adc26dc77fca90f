// The decoder's hot loop with AVX2.
#include "kernels.h"

namespace pomfi::detail {
std::size_t DecodeSimpleAvx2(const unsigned char*, std::size_t, char*&) { return 0; }
}  // namespace pomfi::detail
