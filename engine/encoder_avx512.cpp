// The encoder's hot loop with AVX-512 (VBMI and VBMI2): sixteen characters at
// a time are looked up, spread to three bytes each, and packed together again
// where a special character writes one byte instead of three.
#include <cstdint>
#include <cstring>

#include "kernels.h"
#include "table.h"

#if defined(__x86_64__)
// GCC 12 warns about its own intrinsics' placeholder operands.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace pomfi::detail {
namespace {

// Output bytes per input character: c0 is the first (the character itself for
// a special character), c1 and c2 the other two of a letter code. Zero in c0
// marks a character the loop leaves to the scalar code.
struct alignas(64) SpreadTables {
    std::uint8_t c0[128], c1[128], c2[128];
};

SpreadTables MakeSpreadTables() {
    SpreadTables t{};
    for (int b = 0; b < 128; ++b) {
        const std::uint8_t tok = kTokenOfByte[b];
        if (tok == kNone || tok >= kCR) continue;
        if (tok < kFirstSpecial) {
            t.c0[b] = static_cast<std::uint8_t>(kTable[tok].code[0]);
            t.c1[b] = static_cast<std::uint8_t>(kTable[tok].code[1]);
            t.c2[b] = static_cast<std::uint8_t>(kTable[tok].code[2]);
        } else {
            t.c0[b] = static_cast<std::uint8_t>(b);
        }
    }
    return t;
}

const SpreadTables kSpread = MakeSpreadTables();

}  // namespace

__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2")))
std::size_t EncodeSimpleAvx512(const unsigned char* p, std::size_t n, char*& out) {
    const __m512i c0lo = _mm512_load_si512(kSpread.c0), c0hi = _mm512_load_si512(kSpread.c0 + 64);
    const __m512i c1lo = _mm512_load_si512(kSpread.c1), c1hi = _mm512_load_si512(kSpread.c1 + 64);
    const __m512i c2lo = _mm512_load_si512(kSpread.c2), c2hi = _mm512_load_si512(kSpread.c2 + 64);
    // Lane 3k + r of the output takes lane 16r + k of [c0 | c1 | c2].
    alignas(64) std::uint8_t order[64];
    for (int lane = 0; lane < 64; ++lane) order[lane] = static_cast<std::uint8_t>(lane < 48 ? 16 * (lane % 3) + lane / 3 : 63);
    const __m512i interleave = _mm512_load_si512(order);

    std::size_t i = 0;
    char* o = out;
    while (i + 16 <= n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m512i xv = _mm512_zextsi128_si512(x);
        const __m512i a = _mm512_permutex2var_epi8(c0lo, xv, c0hi);
        const __m512i b = _mm512_permutex2var_epi8(c1lo, xv, c1hi);
        const __m512i c = _mm512_permutex2var_epi8(c2lo, xv, c2hi);
        const auto ascii = static_cast<std::uint32_t>(~_mm_movemask_epi8(x)) & 0xFFFFu;
        const auto simple = static_cast<std::uint32_t>(_mm512_test_epi8_mask(a, a)) & ascii;
        __m512i abc = _mm512_inserti32x4(a, _mm512_castsi512_si128(b), 1);
        abc = _mm512_inserti32x4(abc, _mm512_castsi512_si128(c), 2);
        const __m512i spread = _mm512_permutexvar_epi8(interleave, abc);
        const __mmask64 nonzero = _mm512_test_epi8_mask(spread, spread);
        if (simple == 0xFFFFu) {
            // The common case: all sixteen, and the next step's address does
            // not wait for this one's data.
            const __mmask64 keep = nonzero & 0xFFFFFFFFFFFFu;
            _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, spread));
            o += __builtin_popcountll(keep);
            i += 16;
            continue;
        }
        const unsigned count = static_cast<unsigned>(__builtin_ctz(~simple));
        const __mmask64 keep = nonzero & ((std::uint64_t{1} << (3 * count)) - 1);
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, spread));
        o += __builtin_popcountll(keep);
        i += count;
        break;
    }
    out = o;
    return i;
}

bool CpuHasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2");
}

}  // namespace pomfi::detail

#else

namespace pomfi::detail {
std::size_t EncodeSimpleAvx512(const unsigned char*, std::size_t, char*&) { return 0; }
bool CpuHasAvx512() { return false; }
}  // namespace pomfi::detail

#endif
