/*
 * Generates five deterministic benchmark texts. Each generator draws from its own fixed-seed
 * splitmix64 Rng and lays words out with Lines, or, for source code, with its own indented lines.
 * It runs past the requested size and hands the result to Cut, which trims or pads it to exactly
 * `bytes` without splitting a UTF-8 character. AccentedText and CjkText share Sentences and
 * kEnglish, passing a word lambda that draws from the same Rng as Sentences, so the order of draws
 * fixes the text. Corpora lists the generators by name, and FindCorpus looks one up.
 */
#include "corpus.h"

#include <array>
#include <cstdint>

#include "prose.h"

namespace pomfi::bench {
namespace {

// splitmix64: the same numbers from the same seed with any compiler and
// library (std::uniform_int_distribution may differ between libraries).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        // Each call advances the state by a fixed odd constant and mixes it with two
        // xor-shift-multiply rounds, so the output depends only on the seed and the number of
        // calls.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // Reduces Next() modulo n, so n must be nonzero; for n = 100 the result lies in 0..99.
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
    // True when a draw in 0..99 falls below p: p = 0 is never true, p >= 100 is always true, and p
    // = 15 is true about 15 % of the time.
    bool Percent(unsigned p) { return Below(100) < p; }
    template <class T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) {
        return items[Below(N)];
    }

private:
    std::uint64_t state_;
};

std::string_view Break(Eol eol) { return eol == Eol::CrLf ? "\r\n" : "\n"; }

// Words filled into lines of at most 72 bytes.
class Lines {
public:
    Lines(std::string& out, Eol eol) : out_(out), eol_(eol) {}
    void Word(std::string_view w) {
        // Wraps before the word when a space and the word would pass byte 72: at column 70 a
        // 3-byte word needs 70 + 1 + 3 = 74, so the line ends first. A word on an empty line is
        // never wrapped, so one longer than 72 bytes overruns the line; columns count bytes, so
        // multi-byte words fill lines sooner.
        if (column_ > 0 && column_ + 1 + w.size() > 72) End();
        if (column_ > 0) {
            out_ += ' ';
            ++column_;
        }
        out_ += w;
        column_ += w.size();
    }
    // Ends the line (a blank line when nothing is on it).
    void End() {
        out_ += Break(eol_);
        column_ = 0;
    }
    void Paragraph() {
        // Closes a non-empty line first, so the second End always writes an empty line between
        // paragraphs.
        if (column_ > 0) End();
        End();
    }

private:
    std::string& out_;
    Eol eol_;
    // Bytes on the current line; 0 means nothing is on it yet.
    std::size_t column_ = 0;
};

// Cuts `s` to `bytes` bytes; a multi-byte character that the cut splits is
// overwritten with '.' bytes, so the text stays well-formed.
std::string Cut(std::string s, std::size_t bytes) {
    // resize truncates a longer text and pads a shorter one with '.', so from here on the size is
    // exactly `bytes`.
    s.resize(bytes, '.');
    std::size_t lead = s.size();
    // Looks back at most four bytes, the longest UTF-8 sequence, for the last byte that is not a
    // continuation byte (10xxxxxx); if all four are continuation bytes, lead stays at the end and
    // nothing changes.
    for (std::size_t back = 1; back <= 4 && back <= s.size(); ++back) {
        const auto b = static_cast<unsigned char>(s[s.size() - back]);
        if ((b & 0xC0) != 0x80) {
            lead = s.size() - back;
            break;
        }
    }
    if (lead < s.size()) {
        const auto b = static_cast<unsigned char>(s[lead]);
        // The sequence length follows from the lead byte's high bits.
        const std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        // Example: a text ending in E4 B8, the first two bytes of a three-byte character, gives
        // lead = size - 2 and len = 3. The 3 bytes do not fit, so both bytes become "..", and the
        // size is kept.
        if (lead + len > s.size()) s.replace(lead, std::string::npos, s.size() - lead, '.');
    }
    return s;
}

// These 64 words match Prose's list; AccentedText and CjkText mix them with their own.
constexpr std::array<std::string_view, 64> kEnglish = {
    "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be", "by", "on",
    "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had", "they",
    "you", "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if", "more", "when",
    "will", "would", "who", "so", "no", "river", "morning", "located", "route", "translator", "window",
    "people", "little", "between", "through", "another", "question", "village", "garden", "remember",
};

// Sentences of `word()` words: capitalised, with commas and full stops, and
// a paragraph now and then.
template <class WordFn>
std::string Sentences(std::size_t bytes, Eol eol, Rng& rng, WordFn word) {
    std::string s;
    s.reserve(bytes + 256);
    Lines lines(s, eol);
    bool start = true;
    // Stops once the size reaches `bytes`, so the text runs over by up to a word and a line break;
    // callers trim it with Cut, and the reserve leaves room for that overshoot.
    while (s.size() < bytes) {
        // Copies the word before word() is called again: CjkText's lambda returns a view into a
        // buffer that its next call overwrites.
        std::string w(word());
        // Capitalises only an ASCII lowercase first byte; a word starting with a multi-byte
        // character or a capital is left as it is. Every list holds nonempty words, so w[0]
        // exists.
        if (start && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
        start = false;
        // One roll in 0..99 after each word: 0..7 ends the sentence (8 %), 8..13 adds a comma (6
        // %), and the rest add nothing.
        const unsigned r = static_cast<unsigned>(rng.Below(100));
        if (r < 8) {
            w += '.';
            start = true;
        } else if (r < 14) {
            w += ',';
        }
        lines.Word(w);
        // Paragraphs break only after a full stop, on 12 % of them.
        if (start && rng.Percent(12)) lines.Paragraph();
    }
    return s;
}

}  // namespace

std::string CleanProse(std::size_t bytes, Eol eol) {
    // Prose already breaks lines with CR LF and returns exactly `bytes` ASCII bytes, so it needs
    // neither filtering nor Cut.
    if (eol == Eol::CrLf) return Prose(bytes);
    // Asks for about 1/16 more plus 64 bytes to make up for the CRs removed below: for 1600 bytes
    // it requests 1600 + 100 + 64 = 1764. If fewer than `bytes` remain, Cut pads with '.'.
    const std::string crlf = Prose(bytes + bytes / 16 + 64);
    std::string s;
    s.reserve(crlf.size());
    for (std::size_t i = 0; i < crlf.size(); ++i)
        if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n')) s += crlf[i];
    return Cut(std::move(s), bytes);
}

std::string NoCodeText(std::size_t bytes, Eol eol) {
    static constexpr std::array<std::string_view, 48> kWords = {
        "the", "software", "is", "provided", "as", "without", "warranty", "of", "any", "kind", "express", "or",
        "implied", "including", "but", "not", "limited", "to", "merchantability", "fitness", "for", "a",
        "particular", "purpose", "copyright", "holders", "license", "permission", "hereby", "granted", "free",
        "person", "obtaining", "copy", "documentation", "files", "rights", "use", "modify", "merge", "publish",
        "distribute", "notice", "shall", "be", "included", "in", "all",
    };
    // Ways to wrap a word in characters that have no code.
    static constexpr std::array<std::string_view, 12> kLeft = {"<", "[", "`", "#", "&", "{", "|", "~", "<https://example.org/", "[`", "%", "&lt;"};
    // kRight[k] closes kLeft[k], so the two arrays must keep the same length and order.
    static constexpr std::array<std::string_view, 12> kRight = {">", "]", "`", "", ";", "}", "|", "", ">", "`]", "%", "&gt;"};
    // Lines that start with a character without a code.
    static constexpr std::array<std::string_view, 8> kLineStarts = {"#", "##", "<!--", "[1]", "> ", "- [x]", "|", "%"};
    Rng rng(0x11CE45E);
    std::string s;
    s.reserve(bytes + 256);
    Lines lines(s, eol);
    while (s.size() < bytes) {
        // On 3 % of words a new paragraph starts, and its first word is one of kLineStarts, so
        // these markers sit at column 0.
        if (rng.Percent(3)) {
            lines.Paragraph();
            lines.Word(rng.Pick(kLineStarts));
        }
        std::string w(rng.Pick(kWords));
        if (rng.Percent(25)) {
            const std::size_t k = rng.Below(kLeft.size());
            w = std::string(kLeft[k]) + w + std::string(kRight[k]);
        } else if (rng.Percent(4)) {
            w = std::to_string(rng.Below(100)) + "%";
        } else if (rng.Percent(2)) {
            w = "Copyright (c) 20" + std::to_string(10 + rng.Below(20)) + " <" + w + "@example.org>";
        }
        if (rng.Percent(6)) w += rng.Percent(50) ? "." : ",";
        lines.Word(w);
    }
    return Cut(std::move(s), bytes);
}

std::string AccentedText(std::size_t bytes, Eol eol) {
    static constexpr std::array<std::string_view, 40> kForeign = {
        "für", "Straße", "größer", "über", "Mädchen", "schön", "Grüße", "weiß", "Fußball", "Ärger",
        "Öffnung", "Übung", "dürfen", "Käse", "müssen", "français", "garçon", "élève", "été", "déjà",
        "où", "à", "très", "naïve", "cœur", "Noël", "façade", "crème", "hôtel", "forêt",
        "château", "Zürich", "Köln", "Müller", "leçon", "Œuvre", "señor", "niño", "„Grüß“", "Éric…",
    };
    Rng rng(0xACCE27);
    // About 15 % of words come from kForeign and the rest from kEnglish; both arrays are static,
    // so the returned views stay valid.
    auto word = [&]() -> std::string_view { return rng.Percent(15) ? rng.Pick(kForeign) : rng.Pick(kEnglish); };
    return Cut(Sentences(bytes, eol, rng, word), bytes);
}

std::string CjkText(std::size_t bytes, Eol eol) {
    // Common Han, kana and Hangul (three bytes each), and a few characters
    // outside the Basic Multilingual Plane (four bytes each).
    static constexpr std::array<std::string_view, 48> kCjk = {
        "的", "一", "是", "不", "了", "人", "我", "在", "有", "他", "这", "中", "大", "来", "上", "国",
        "个", "到", "说", "们", "为", "子", "和", "你", "地", "出", "道", "也", "时", "年", "日", "本",
        "語", "の", "に", "は", "を", "た", "が", "で", "한", "국", "어", "안", "녕", "하", "세", "요",
    };
    static constexpr std::array<std::string_view, 4> kAstral = {"𠀋", "𪚲", "😀", "𝄞"};
    static constexpr std::array<std::string_view, 3> kPunctuation = {"，", "。", "、"};
    Rng rng(0xC7C7C7);
    // Holds the current CJK word; it outlives the lambda's calls, but each call rewrites it.
    std::string cjk;
    auto word = [&]() -> std::string_view {
        if (!rng.Percent(50)) return rng.Pick(kEnglish);
        cjk.clear();
        // A CJK word has 1 to 4 characters (1 + Below(4)); each is a four-byte character with 1 %
        // chance and a three-byte one otherwise.
        for (std::size_t k = 1 + rng.Below(4); k > 0; --k) cjk += rng.Percent(1) ? rng.Pick(kAstral) : rng.Pick(kCjk);
        // On 10 % of CJK words a full-width punctuation mark is appended.
        if (rng.Percent(10)) cjk += rng.Pick(kPunctuation);
        return cjk;
    };
    return Cut(Sentences(bytes, eol, rng, word), bytes);
}

std::string SourceCode(std::size_t bytes, Eol eol) {
    static constexpr std::array<std::string_view, 16> kNames = {
        "count", "items", "total", "index", "buffer", "offset", "value", "result",
        "limit", "flags", "node", "entry", "width", "height", "cursor", "table",
    };
    static constexpr std::array<std::string_view, 8> kTypes = {
        "int", "std::size_t", "const std::string&", "std::vector<int>", "bool", "double", "char*", "std::uint64_t",
    };
    static constexpr std::array<std::string_view, 10> kOps = {"+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^"};
    static constexpr std::array<std::string_view, 6> kIncludes = {"<vector>", "<string>", "<cstdint>",
                                                                   "<algorithm>", "\"table.h\"", "<map>"};
    Rng rng(0xC0DE);
    std::string s;
    s.reserve(bytes + 512);
    const std::string_view nl = Break(eol);
    auto name = [&] { return std::string(rng.Pick(kNames)); };
    // An expression is a name followed by 0 to 2 operator terms, each a literal in 0..63 (40 %) or
    // another name. On 20 % of expressions the whole becomes a subscript of a further name.
    auto expr = [&] {
        std::string e = name();
        for (std::size_t k = rng.Below(3); k > 0; --k) {
            e += ' ';
            e += rng.Pick(kOps);
            e += ' ';
            e += rng.Percent(40) ? std::to_string(rng.Below(64)) : name();
        }
        if (rng.Percent(20)) e = name() + "[" + e + "]";
        return e;
    };
    // Writes one line indented by four spaces per depth level and ended with the chosen break;
    // this generator bypasses Lines, so its lines are never wrapped.
    auto line = [&](int depth, const std::string& text) {
        s.append(static_cast<std::size_t>(4 * depth), ' ');
        s += text;
        s += nl;
    };
    int fn = 0;
    while (s.size() < bytes) {
        if (rng.Percent(20)) line(0, "#include " + std::string(rng.Pick(kIncludes)));
        line(0, "// Returns the " + name() + " of every " + name() + " in `" + name() + "` (see #" +
                    std::to_string(rng.Below(900)) + ").");
        // fn counts up, so every function in one text gets a distinct name.
        line(0, "static " + std::string(rng.Pick(kTypes)) + " Function" + std::to_string(fn++) + "(" +
                    std::string(rng.Pick(kTypes)) + " " + name() + ", " + std::string(rng.Pick(kTypes)) + " " + name() +
                    ") {");
        int depth = 1;
        // A body has 3 to 14 statements (3 + Below(12)).
        for (std::size_t k = 3 + rng.Below(12); k > 0; --k) {
            const unsigned r = static_cast<unsigned>(rng.Below(100));
            // Depth runs from 1 to 5. At depth 5 a roll under 30 cannot open a block and falls to
            // the closing branch, so it closes one. At depth 1 a roll of 30..39 cannot close a
            // block and becomes an assignment.
            if (r < 15 && depth < 5) {
                line(depth++, "for (std::size_t i = 0; i < " + name() + ".size(); ++i) {");
            } else if (r < 30 && depth < 5) {
                line(depth++, "if (" + expr() + " != 0 && !" + name() + ") {");
            } else if (r < 40 && depth > 1) {
                line(--depth, "}");
            } else if (r < 48) {
                // A trailing comment lined up after a long run of spaces.
                std::string code = name() + " += " + expr() + ";";
                // Pads the statement to 48 bytes past its indentation, or adds one space if it is
                // longer: a 20-byte statement gets 28 spaces.
                code.append(code.size() < 48 ? 48 - code.size() : 1, ' ');
                line(depth, code + "// " + name() + " ~ " + name());
            } else if (r < 55) {
                line(depth, "std::printf(\"%s: %d\\n\", \"" + name() + "\", " + name() + ");");
            } else {
                line(depth, "auto " + name() + " = " + expr() + ";");
            }
        }
        while (depth > 1) line(--depth, "}");
        // Every block opened above has been closed by now, so the return sits at depth 1.
        line(1, "return " + expr() + ";");
        line(0, "}");
        // A blank line separates functions.
        s += nl;
    }
    return Cut(std::move(s), bytes);
}

std::span<const Corpus> Corpora() {
    // Order matters: the header promises clean prose first, at index 0.
    static constexpr Corpus kAll[] = {
        {"prose", CleanProse}, {"nocode", NoCodeText}, {"accented", AccentedText},
        {"cjk", CjkText},      {"source", SourceCode},
    };
    return kAll;
}

const Corpus* FindCorpus(std::string_view name) {
    // Linear scan with exact, case-sensitive comparison; the returned pointer points into the
    // static table, so it stays valid for the whole program.
    for (const Corpus& c : Corpora())
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace pomfi::bench
