// How much of a text is well-formed UTF-8, sixty-four bytes a step.
#include "accelerators.h"

#if defined(__x86_64__)
#include "avx512/utf8.h"

namespace pomfi::detail {

POMFI_AVX512 std::size_t Utf8PrefixAvx512(const unsigned char* p, std::size_t n) {
    using namespace avx512;
    std::size_t i = 0;
    bool first = true;
    while (i + 67 <= n) {
        const __m512i v = _mm512_loadu_si512(p + i);
        const __m512i ahead = _mm512_loadu_si512(p + i + 3);
        if (_mm512_movepi8_mask(_mm512_or_si512(v, ahead)) != 0) {
            if ((first && Utf8ErrorsAtStart(v) != 0) ||
                Utf8Errors(ahead, _mm512_loadu_si512(p + i + 2), _mm512_loadu_si512(p + i + 1), v) != 0)
                break;
        }
        first = false;
        i += 64;
    }
    // Back to where the character that holds p[i] starts.
    while (i > 0 && i < n && (p[i] & 0xC0) == 0x80) --i;
    return i;
}

}  // namespace pomfi::detail

#else

namespace pomfi::detail {
std::size_t Utf8PrefixAvx512(const unsigned char*, std::size_t) { return 0; }
}  // namespace pomfi::detail

#endif
