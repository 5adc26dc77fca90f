// The vector kernels and the switch between them and the scalar code.
#pragma once

#include <cstddef>

namespace pomfi::detail {

// Whether the encoder's AVX-512 loop runs (set through UseKernel).
extern bool g_avx512;

bool CpuHasAvx512();

// Encodes, in the "Speak Pomfi" form, the longest prefix of p[0, n) made of
// letters and special characters other than CR and LF, in steps of sixteen
// (a shorter tail is left over). Advances `out` and returns the bytes used.
// Writes at most three bytes per byte used.
std::size_t EncodeSimpleAvx512(const unsigned char* p, std::size_t n, char*& out);

}  // namespace pomfi::detail
