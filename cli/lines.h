// The filter's line-break conversions, 64 bytes at a time.
//
// Both read up to 64 bytes past the end of their source (the values there do
// not matter, but the memory must be readable) and may write up to 64 bytes
// past the end of their result.
#pragma once

#include <cstddef>

namespace pomfi::cli {

inline constexpr std::size_t kLineSlack = 64;

// Copies src[0, n) to dst with a CR put before every LF that does not follow
// a CR. `afterCR` says whether the byte before src[0] was a CR, and on return
// whether src[n - 1] is one. dst needs room for 2 * n + kLineSlack bytes.
// Returns the length written.
std::size_t ExpandLineFeeds(const char* src, std::size_t n, char* dst, bool& afterCR);

// Copies src[0, n) to dst without the CR of each CR LF. A CR at src[n - 1]
// is kept. dst needs room for n + kLineSlack bytes. Returns the length written.
std::size_t FoldCrLf(const char* src, std::size_t n, char* dst);

}  // namespace pomfi::cli
