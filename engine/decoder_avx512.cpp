// The decoder's hot loop with AVX-512.
#include "kernels.h"

namespace pomfi::detail {
std::size_t DecodeSimpleAvx512(const unsigned char*, std::size_t, char*&) { return 0; }
}  // namespace pomfi::detail
