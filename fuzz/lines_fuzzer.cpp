// The pomfi filter's line-break conversions on arbitrary bytes in arbitrary
// pieces, against plain byte-by-byte versions.
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "lines.h"

namespace {

std::string PlainExpand(std::string_view s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) r += '\r';
        r += s[i];
    }
    return r;
}

std::string PlainFold(std::string_view s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) r += s[i];
    return r;
}

// The pieces: up to `cut`, then `step` bytes at a time.
std::vector<std::string_view> Pieces(const pomfi::fuzz::Input& in) {
    std::vector<std::string_view> pieces{in.text.substr(0, in.cut)};
    for (std::size_t i = in.cut; i < in.text.size();) {
        const std::size_t n = in.step == 0 ? in.text.size() - i : in.step;
        pieces.push_back(in.text.substr(i, n));
        i += n;
    }
    return pieces;
}

// A copy of `piece` followed by readable slack, as the conversions need.
std::vector<char> Padded(std::string_view piece, char fill) {
    std::vector<char> v(piece.begin(), piece.end());
    v.resize(piece.size() + pomfi::cli::kLineSlack, fill);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const pomfi::fuzz::Input in = pomfi::fuzz::Split(data, size);
    // What lies past the end must not matter: fill it with CR or LF.
    const char fill = (in.flags & 1) ? '\n' : '\r';

    std::string expanded;
    bool afterCR = false;
    for (const std::string_view piece : Pieces(in)) {
        const std::vector<char> src = Padded(piece, fill);
        std::vector<char> dst(2 * piece.size() + pomfi::cli::kLineSlack);
        expanded.append(dst.data(), pomfi::cli::ExpandLineFeeds(src.data(), piece.size(), dst.data(), afterCR));
    }
    pomfi::fuzz::CheckEqual("ExpandLineFeeds", in.text, expanded, PlainExpand(in.text));

    // As the output buffer does: a CR at the end of a piece waits for the next.
    std::string folded, held;
    const auto pieces = Pieces(in);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        std::string piece = held + std::string(pieces[k]);
        held.clear();
        if (k + 1 < pieces.size() && !piece.empty() && piece.back() == '\r') {
            held = "\r";
            piece.pop_back();
        }
        const std::vector<char> src = Padded(piece, fill);
        std::vector<char> dst(piece.size() + pomfi::cli::kLineSlack);
        folded.append(dst.data(), pomfi::cli::FoldCrLf(src.data(), piece.size(), dst.data()));
    }
    pomfi::fuzz::CheckEqual("FoldCrLf", in.text, folded, PlainFold(in.text));
    return 0;
}
