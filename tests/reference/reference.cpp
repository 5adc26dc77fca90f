// Written for clarity, not speed: every step is the textbook form of the
// algorithm, on vectors of characters.
#include "reference.h"

#include <cstdint>
#include <vector>

namespace pomfi::reference {
namespace {

using Text = std::vector<std::uint32_t>;  // one element per character
// Bad-byte values lie just above the largest code point 0x10FFFF, so a value c stands for the raw
// byte c - kBadByte exactly when c >= kBadByte; Encode and Untranslatable both test that bound.
constexpr std::uint32_t kBadByte = 0x110000;  // kBadByte + b: byte b outside any well-formed sequence

// Decodes UTF-8 into one element per code point, refusing overlong forms, surrogates and values
// past 0x10FFFF. Each refused lead byte becomes one kBadByte element, and decoding resumes at the
// next byte, so a lone 0x80 yields 0x110080. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
Text Decode(std::string_view s) {
    Text out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        // at reads 0 past the end of s; cont accepts only a byte of the form 10xxxxxx that lies
        // inside s.
        auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
        auto cont = [&](std::size_t k) { return (at(k) & 0xC0u) == 0x80u && i + k < s.size(); };
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (b0 < 0x80) {
            len = 1;
            cp = b0;
        } else if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
            len = 2;
            cp = ((b0 & 0x1Fu) << 6) | (at(1) & 0x3Fu);
        } else if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
            cp = ((b0 & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu);
            // A three-byte form below 0x800 is overlong, and D800 to DFFF are surrogates; both
            // leave len at 0, so only the lead byte is marked bad and each continuation byte after
            // it is then marked bad on its own.
            if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) len = 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
            cp = ((b0 & 0x07u) << 18) | ((at(1) & 0x3Fu) << 12) | ((at(2) & 0x3Fu) << 6) | (at(3) & 0x3Fu);
            // Below 0x10000 is overlong and above 0x10FFFF is out of range; either leaves len at
            // 0.
            if (cp >= 0x10000 && cp <= 0x10FFFF) len = 4;
        }
        if (len == 0) {
            out.push_back(kBadByte + b0);
            i += 1;
        } else {
            out.push_back(cp);
            i += len;
        }
    }
    return out;
}

// Inverse of Decode: bad-byte values go out as their single raw byte and the rest in shortest
// UTF-8 form, so Encode(Decode(s)) gives back s for every s.
std::string Encode(const Text& t) {
    std::string out;
    for (const std::uint32_t c : t) {
        if (c >= kBadByte) {
            out.push_back(static_cast<char>(c - kBadByte));
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Widens each byte to one element; every call here passes ASCII only.
Text T(std::string_view ascii) { return Text(ascii.begin(), ascii.end()); }

// character is what the user writes and code is its three-character Pomfi form. decoded is what
// SpeakEnglish emits for code: the character itself, except that CR and LF keep x13 and x10 for
// Fold to join into a line break.
struct Entry {
    Text character, code, decoded;
};

// The whole table, written out: letters first, then the specials in table order.
std::vector<Entry> Table() {
    std::vector<Entry> t;
    // Codes by letter, so 'a' is mmm and 'z' is ffp. An uppercase letter takes the same code with
    // its first letter capitalised, so 'A' is Mmm. Indices 0-25 hold a-z and 26-51 hold A-Z; the
    // specials start at 52.
    const char* lower[26] = {"mmm", "mmp", "mmf", "mpm", "mpp", "mpf", "mfm", "mfp", "mff",
                             "pmm", "pmp", "pmf", "ppm", "ppp", "ppf", "pfm", "pfp", "pff",
                             "fmm", "fmp", "fmf", "fpm", "fpp", "fpf", "ffm", "ffp"};
    for (int i = 0; i < 26; ++i) {
        const std::string letter(1, static_cast<char>('a' + i));
        t.push_back({T(letter), T(lower[i]), T(letter)});
    }
    for (int i = 0; i < 26; ++i) {
        const std::string letter(1, static_cast<char>('A' + i));
        std::string code = lower[i];
        code[0] = static_cast<char>(code[0] - 'a' + 'A');
        t.push_back({T(letter), T(code), T(letter)});
    }
    // 32 specials, at indices 52-83, with CR and LF as the last two. UnPad's range 52..81 leaves
    // those two out.
    const std::vector<std::pair<std::string, std::string>> specials = {
        {"\t", ">>>"}, {" ", "^^^"}, {"@", "xx$"}, {".", "$$x"}, {"*", "x$x"}, {"1", "xx1"}, {"2", "xx2"},
        {"3", "xx3"}, {"4", "xx4"}, {"5", "xx5"}, {"6", "xx6"}, {"7", "xx7"}, {"8", "xx8"}, {"9", "xx9"},
        {"0", "###"}, {"!", "00!"}, {"?", "00?"}, {",", "00,"}, {"\\", "00\\"}, {"/", "00/"}, {"(", "00("},
        {")", "00)"}, {":", "00:"}, {";", "00;"}, {"_", "00_"}, {"-", "00-"}, {"+", "00+"}, {"=", "00="},
        {"'", "00'"}, {"\"", "$$v"}, {"\r", "x13"}, {"\n", "x10"}};
    for (const auto& [ch, code] : specials) t.push_back({T(ch), T(code), T(ch == "\r" || ch == "\n" ? code : ch)});
    return t;
}

const std::vector<Entry>& TheTable() {
    // Built once, on the first call, and shared by every later call.
    static const std::vector<Entry> table = Table();
    return table;
}

// Whole-text replacement: left to right, resuming after each match.
Text Replace(const Text& text, const Text& search, const Text& with) {
    // Non-overlapping, left to right: "x13x10x10" with search x13x10 gives CR LF x10. search must
    // not be empty, because front() is read.
    Text out;
    std::size_t i = 0;
    while (i < text.size()) {
        const bool fits = i + search.size() <= text.size();
        if (fits && text[i] == search.front() && std::equal(search.begin(), search.end(), text.begin() + i)) {
            out.insert(out.end(), with.begin(), with.end());
            i += search.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// Only ' ' is stripped, at both ends; tabs and line breaks stay.
Text Trim(Text t) {
    std::size_t first = 0;
    while (first < t.size() && t[first] == ' ') ++first;
    t.erase(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(first));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// ASCII letters only; every other value passes through unchanged.
std::uint32_t Upper(std::uint32_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
std::uint32_t Lower(std::uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Takes up to count elements from the 1-based position from and stops at the end of t, so
// Mid("abcde", 4, 3) is "de". from must be at least 1.
Text Mid(const Text& t, std::size_t from, std::size_t count) {  // from counts from 1, as in the description
    Text out;
    for (std::size_t k = from - 1; k < from - 1 + count && k < t.size(); ++k) out.push_back(t[k]);
    return out;
}

Text Map(Text t, std::uint32_t (*f)(std::uint32_t)) {
    for (auto& c : t) c = f(c);
    return t;
}

Text Cat(Text a, const Text& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Only an x13 directly followed by x10 becomes CR LF; a lone x13 or x10 stays as three characters.
Text Fold(const Text& t) { return Replace(t, T("x13x10"), T("\r\n")); }

}  // namespace

std::string FoldLineBreaks(std::string_view Text) { return Encode(Fold(Decode(Text))); }

// Trims spaces, writes the trimmed text back into TextInput, then appends one code per character.
// choice keeps its last value, so a character with no entry repeats the previous character's code,
// or adds nothing if it comes first.
std::string SpeakPomfi(std::string& TextInput) {
    Text text = Trim(Decode(TextInput));
    TextInput = Encode(text);
    Text result, choice;
    for (const std::uint32_t c : text) {
        const Text character{c};
        for (const auto& e : TheTable())
            if (e.character == character) choice = e.code;
        result.insert(result.end(), choice.begin(), choice.end());
    }
    return Encode(result);
}

// Cuts the text into groups of three from the start. A group equal to a special's code (CR and LF
// excepted) becomes that character; any other group stays as it is, so "mmm^^^mmp" gives "mmm
// mmp". The last group may be shorter than three, and the whole result then goes through Fold.
std::string UnPad(std::string_view Input) {
    const Text text = Decode(Input);
    Text out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const Text group = Mid(text, i + 1, 3);
        Text replaced = group;
        for (std::size_t k = 52; k < 52 + 30; ++k)
            if (group == TheTable()[k].code) replaced = TheTable()[k].character;
        out.insert(out.end(), replaced.begin(), replaced.end());
    }
    return Encode(Fold(out));
}

std::string TranslateToPomfi(std::string_view Text) {
    // The copy is needed because SpeakPomfi rewrites its argument.
    std::string copy(Text);
    return UnPad(SpeakPomfi(copy));
}

// Replaces every special with its code across the whole text, in table order, and leaves letters
// alone. Each pass works on what earlier passes left: "0" (###) comes before "!" (00!), so the
// zeros that "!" brings in are not replaced again. CR and LF come after the digits, so x13 and x10
// keep theirs.
std::string Pad(std::string_view Input) {
    Text text = Decode(Input);
    for (std::size_t k = 52; k < TheTable().size(); ++k)
        text = Replace(text, TheTable()[k].character, TheTable()[k].code);
    return Encode(text);
}

// Trims and writes back like SpeakPomfi, then reads groups of three at the 1-based positions 1, 4,
// 7 and so on.
std::string SpeakEnglish(std::string& TextInput2) {
    const Text text = Trim(Decode(TextInput2));
    TextInput2 = Encode(text);
    Text result, choice;
    for (std::size_t pos = 1; pos <= text.size(); pos += 3) {
        Text group = Mid(text, pos, 3);
        // The four normalising tests, each on the group as the one before left it.
        if (Mid(group, 1, 2) == Map(Mid(group, 1, 2), Upper)) group = Cat(Mid(group, 1, 1), Map(Mid(group, 2, 2), Lower));
        // Each test holds when its slice has no lowercase ASCII letter, and each rewrite keeps the
        // first character and lowercases the other two. "MMP": the first test gives Mmp ('B') and
        // the rest then fail. "mmP": only the last test holds, giving mmp ('b').
        if (Mid(group, 2, 2) == Map(Mid(group, 2, 2), Upper)) group = Cat(Mid(group, 1, 1), Map(Mid(group, 2, 2), Lower));
        if (Mid(group, 2, 1) == Map(Mid(group, 2, 1), Upper)) group = Cat(Mid(group, 1, 1), Map(Mid(group, 2, 2), Lower));
        if (Mid(group, 3, 1) == Map(Mid(group, 3, 1), Upper)) group = Cat(Mid(group, 1, 1), Map(Mid(group, 2, 2), Lower));
        // The last matching entry wins. As in SpeakPomfi, choice is not reset, so an unknown group
        // repeats the previous output.
        for (const auto& e : TheTable())
            if (group == e.code) choice = e.decoded;
        result.insert(result.end(), choice.begin(), choice.end());
    }
    return Encode(result);
}

// Pad turns specials into codes, SpeakEnglish reads codes back (giving x13 and x10 for CR and LF),
// and FoldLineBreaks joins each x13x10 into CR LF.
std::string TranslateToEnglish(std::string_view Text) {
    std::string padded = Pad(Text);
    return FoldLineBreaks(SpeakEnglish(padded));
}

// "a\nb\r\n" becomes "a\r\nb\r\n"; an LF that already follows a CR gains nothing.
std::string LfToCrLf(std::string_view Text) {
    std::string out;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '\n' && (i == 0 || Text[i - 1] != '\r')) out += '\r';
        out += Text[i];
    }
    return out;
}

// Drops a CR only when an LF follows it; a lone CR is kept.
std::string CrLfToLf(std::string_view Text) {
    std::string out;
    for (std::size_t i = 0; i < Text.size(); ++i)
        if (!(Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')) out += Text[i];
    return out;
}

// Prints the character in hex, then switches os back to decimal so later output is not in hex.
void PrintTo(const Place& p, std::ostream* os) {
    *os << "{" << p.kind << " at " << p.position << " (line " << p.line << ", column " << p.column << "), length "
        << p.length << ", U+" << std::hex << p.character << std::dec << (p.badByte ? " byte" : "") << "}";
}

// Positions count decoded elements, so an ill-formed byte counts as one character.
std::vector<Place> Untranslatable(std::string_view Input, bool toEnglish) {
    const Text text = Decode(Input);
    auto inTable = [](std::uint32_t c, std::size_t from) {
        for (std::size_t k = from; k < TheTable().size(); ++k)
            if (TheTable()[k].character == Text{c}) return true;
        return false;
    };
    auto isLetter = [](std::uint32_t c) { return Text{Lower(c)} == T("m") || Text{Lower(c)} == T("p") || Text{Lower(c)} == T("f"); };
    auto where = [&](std::size_t i) {
        Place p{};
        p.position = i;
        p.length = 1;
        p.line = 1;
        std::size_t lineStart = 0;
        for (std::size_t k = 0; k < i; ++k)
            if (text[k] == '\n') {
                ++p.line;
                lineStart = k + 1;
            }
        p.column = i - lineStart + 1;
        return p;
    };
    std::vector<Place> places;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint32_t c = text[i];
        // Only the first letter of a run is examined, and the run's other letters are skipped. So
        // when translating to English, letters never reach the table test. A run of 4 is reported
        // once with length 4, while runs of 3 or 6 pass.
        if (toEnglish && isLetter(c)) {
            if (i > 0 && isLetter(text[i - 1])) continue;
            std::size_t end = i;
            while (end < text.size() && isLetter(text[end])) ++end;
            if ((end - i) % 3 == 0) continue;
            Place p = where(i);
            p.kind = 'r';
            p.length = end - i;
            places.push_back(p);
            continue;
        }
        // To English, only the specials (from index 52) count as known, letters having been
        // handled above; to Pomfi, the whole table counts.
        const bool bad = toEnglish ? !inTable(c, 52) : !inTable(c, 0);
        if (!bad) continue;
        Place p = where(i);
        p.kind = toEnglish ? 'n' : 'c';
        // For a bad byte the raw byte is stored; a run keeps character 0 and badByte false from
        // value-initialisation.
        p.badByte = c >= kBadByte;
        p.character = p.badByte ? c - kBadByte : c;
        places.push_back(p);
    }
    return places;
}

}  // namespace pomfi::reference
