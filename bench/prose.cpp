/*
 * Builds ASCII English-like text from 64 words with an mt19937 seeded with 42, so a given standard
 * library gives the same text on each run. One roll per word picks the separator, and the text is
 * cut to exactly `bytes` at the end.
 */
#include "prose.h"

#include <random>
#include <string_view>

namespace pomfi::bench {

std::string Prose(std::size_t bytes) {
    static constexpr std::string_view kWords[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be", "by", "on",
        "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had", "they",
        "you", "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if", "more", "when",
        "will", "would", "who", "so", "no", "river", "morning", "located", "route", "translator", "window",
        "people", "little", "between", "through", "another", "question", "village", "garden", "remember",
    };
    std::mt19937 rng(42);
    std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> roll(0, 99);
    std::string s;
    s.reserve(bytes + 64);
    bool sentenceStart = true;
    while (s.size() < bytes) {
        std::string w(kWords[word(rng)]);
        if (sentenceStart) w[0] = static_cast<char>(w[0] - 32);
        s += w;
        sentenceStart = false;
        const int r = roll(rng);
        if (r < 8) {
            s += ". ";
            sentenceStart = true;
        } else if (r < 14) {
            s += ", ";
        } else if (r < 15) {
            // On 1 % of words a number in 0..99 follows, drawn by a second roll.
            s += ' ';
            s += std::to_string(roll(rng));
            s += ' ';
        } else if (r < 16) {
            // Another 1 % end a paragraph: a full stop and a blank line, in CR LF.
            s += ".\r\n\r\n";
            sentenceStart = true;
        } else {
            s += ' ';
        }
    }
    // The loop runs over by up to a word and its separator; resize trims to exactly `bytes`, and
    // since the text is all ASCII, no character is split.
    s.resize(bytes);
    return s;
}

}  // namespace pomfi::bench
