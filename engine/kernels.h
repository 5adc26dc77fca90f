// The vector kernels and the switch between them and the scalar code.
#pragma once

#include <cstddef>

#include "pomfi.h"

namespace pomfi::detail {

// The kernel the hot loops use (set through UseKernel; never Auto).
extern Kernel g_kernel;

bool CpuHasAvx2();
bool CpuHasAvx512();

// Encode, in the "Speak Pomfi" form, the longest prefix of p[0, n) made of
// letters and special characters other than CR and LF, in whole vector steps
// (a shorter tail is left over). They advance `out` and return the bytes used,
// writing at most three bytes per byte used plus 64 bytes of overhang.
std::size_t EncodeSimpleAvx512(const unsigned char* p, std::size_t n, char*& out);
std::size_t EncodeSimpleAvx2(const unsigned char* p, std::size_t n, char*& out);

// Decode, in the "Speak English" form, a prefix of p[0, n) that starts on a
// group boundary with nothing held by the line-break fold and is made of
// letter codes and special characters only; a CR may appear only directly
// before an LF, and no group may decode to 'x' (both take part in the fold).
// Whole vector steps only; every step ends on a group boundary and may read up
// to two bytes past what it uses, never past n. They advance `out` (at most one
// byte per byte used plus 64 bytes of overhang) and return the bytes used.
std::size_t DecodeSimpleAvx512(const unsigned char* p, std::size_t n, char*& out);
std::size_t DecodeSimpleAvx2(const unsigned char* p, std::size_t n, char*& out);

}  // namespace pomfi::detail
