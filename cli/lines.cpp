/*
 * Converts line breaks a block of 64 bytes at a time: each block becomes bit masks of its CR and
 * LF positions, and these are combined into a mask of where a CR goes in or comes out. The block
 * is then copied in pieces between those marks with fixed 64-byte copies. Across blocks,
 * ExpandLineFeeds carries whether the last byte was a CR, and FoldCrLf looks at the first byte of
 * the next block.
 */
#include "lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pomfi::cli {
namespace {

// Bit i set when p[i] == c, for i in [0, 64).
inline std::uint64_t Mask64(const char* p, char c) {
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(c);
    std::uint64_t m = 0;
    for (int k = 0; k < 4; ++k) {
        // Each compare yields 16 bits, one per byte, which are shifted to that lane's place in the
        // 64-bit mask.
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        m |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, v))))
             << (16 * k);
    }
    return m;
#else
    std::uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= static_cast<std::uint64_t>(p[i] == c) << i;
    return m;
#endif
}

// A shift by 64 would be undefined, so a full block gets all ones directly; len 3 gives 0b111.
inline std::uint64_t LowBits(std::size_t len) { return len >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << len) - 1; }

// A fixed-size copy the compiler turns into a few vector moves; callers adjust
// the output pointer by how many of the bytes belong.
inline void Copy64(char* dst, const char* src) { std::memcpy(dst, src, 64); }

}  // namespace

std::size_t ExpandLineFeeds(const char* src, std::size_t n, char* dst, bool& afterCR) {
    const char* p = src;
    const char* const end = src + n;
    char* o = dst;
    bool prevCR = afterCR;
    while (p < end) {
        const std::size_t len = std::min<std::size_t>(64, static_cast<std::size_t>(end - p));
        std::uint64_t insert = Mask64(p, '\n') & LowBits(len);
        // Shifting the CR mask by one marks each byte that follows a CR, and bit 0 takes a CR that
        // ended the previous block.
        if (insert != 0) insert &= ~((Mask64(p, '\r') << 1) | static_cast<std::uint64_t>(prevCR));
        std::size_t pos = 0;
        while (insert != 0) {
            const auto j = static_cast<std::size_t>(__builtin_ctzll(insert));
            // For "a\nb" the LF is at j 1: "a" is kept, a CR is written, and pos stays on the LF
            // so the next copy carries it.
            Copy64(o, p + pos);
            o += j - pos;
            *o++ = '\r';
            pos = j;
            insert &= insert - 1;
        }
        Copy64(o, p + pos);
        o += len - pos;
        prevCR = p[len - 1] == '\r';
        p += len;
    }
    afterCR = prevCR;
    return static_cast<std::size_t>(o - dst);
}

std::size_t FoldCrLf(const char* src, std::size_t n, char* dst) {
    const char* p = src;
    const char* const end = src + n;
    char* o = dst;
    while (p < end) {
        const std::size_t len = std::min<std::size_t>(64, static_cast<std::size_t>(end - p));
        const std::uint64_t valid = LowBits(len);
        std::uint64_t drop = Mask64(p, '\r') & valid;
        if (drop != 0) {
            // Bit 63's successor lies in the next block, so it is checked only when such a block
            // exists.
            const bool nextIsLF = len == 64 && p + 64 < end && p[64] == '\n';
            drop &= ((Mask64(p, '\n') & valid) >> 1) | (static_cast<std::uint64_t>(nextIsLF) << 63);
        }
        std::size_t pos = 0;
        while (drop != 0) {
            const auto j = static_cast<std::size_t>(__builtin_ctzll(drop));
            Copy64(o, p + pos);
            o += j - pos;
            pos = j + 1;
            drop &= drop - 1;
        }
        Copy64(o, p + pos);
        o += len - pos;
        p += len;
    }
    return static_cast<std::size_t>(o - dst);
}

}  // namespace pomfi::cli
