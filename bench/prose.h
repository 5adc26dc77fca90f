// Deterministic English-like prose for benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace pomfi::bench {

// About `bytes` bytes of sentences and paragraphs (CR LF line breaks), the
// same every run.
std::string Prose(std::size_t bytes);

}  // namespace pomfi::bench
