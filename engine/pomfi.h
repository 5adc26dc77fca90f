// The Pomfi translation engine: plain text to Pomfi text and back.
//
// Text is UTF-8. A character is one Unicode code point; a byte that is not
// part of a well-formed UTF-8 sequence is one character of its own. Every byte
// string is accepted (U+0000 is an ordinary character) and no function fails.
// Line breaks in the engine's texts are CR LF.
//
// The translations' results (TranslateToPomfi, TranslateToEnglish, SpeakPomfi,
// SpeakEnglish and everything the streaming coders write) are always ASCII:
// every byte of them comes from the code table, or is a CR or LF of a line
// break. Pad, UnPad and FoldLineBreaks pass other characters through.
//
// Pomfi text spells each letter as a three-character code of m, p and f (the
// first one capitalised for an upper-case letter); 32 special characters
// (tab, space, digits, some punctuation, CR, LF) have codes of their own. A
// character without a code repeats the code of the previous character that
// had one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pomfi {

namespace detail {
struct EncoderState;
struct DecoderState;
}  // namespace detail

// ---------------------------------------------------------------- code table

// The code of `Character`, or nothing when the character has no code.
std::optional<std::string_view> CodeFor(char32_t Character);

// What `Code` decodes to (exact, case-sensitive), or nothing when it is not a code.
// The line-break codes decode to themselves: "x13" to "x13", "x10" to "x10".
std::optional<std::string_view> TextFor(std::string_view Code);

// `Text` with every "x13x10" replaced by CR LF, searching left to right without overlaps.
std::string FoldLineBreaks(std::string_view Text);

// ---------------------------------------------------------------- to Pomfi

// Trims spaces (U+0020 only) off both ends of `TextInput` in place and returns
// the raw code text: every character with a code as its code, every character
// without one as the code before it (nothing before the first code).
std::string SpeakPomfi(std::string& TextInput);

// Reads `Text` as consecutive three-character codes and turns each whole code
// of a special character (all but CR and LF) back into the character; letter
// codes, "x13", "x10", other groups and a short last group stay. Then folds
// line breaks.
std::string UnPad(std::string_view Text);

// The "Speak Pomfi" command: UnPad(SpeakPomfi(copy of Text)), in one pass.
std::string TranslateToPomfi(std::string_view Text);

// ---------------------------------------------------------------- to English

// `Text` with every special character replaced by its code; all else unchanged.
std::string Pad(std::string_view Text);

// Trims spaces off both ends of `TextInput2` in place, then decodes it three
// characters at a time (the second and third lower-cased first). A group that
// is no code, and a short last group, repeat the previous decoded text.
// Line breaks stay as "x13" and "x10".
std::string SpeakEnglish(std::string& TextInput2);

// The "Speak English" command: FoldLineBreaks(SpeakEnglish(Pad(Text))), in one pass.
std::string TranslateToEnglish(std::string_view Text);

// ---------------------------------------------------------------- streaming

// Where a streaming translator writes. Reserve(n) returns room for at least n
// bytes; Commit(k) then says that the first k of them hold output.
class Sink {
public:
    virtual ~Sink() = default;
    virtual char* Reserve(std::size_t n) = 0;
    virtual void Commit(std::size_t k) = 0;
};

// A Sink that appends to a string.
class StringSink final : public Sink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    char* Reserve(std::size_t n) override;
    void Commit(std::size_t k) override;

private:
    std::string& out_;
    std::size_t base_ = 0;
};

// How a streaming translator reads and writes line breaks.
//   CrLf: as the translation commands do; only CR LF is a line break.
//   Lf: as Linux text keeps them; LF and CR LF in the input are line breaks,
//       and each line break in the output is written as LF. The output is the
//       CrLf output for the input with a CR put before every LF that does not
//       follow one, with each CR LF in it then written as LF.
enum class LineBreaks { CrLf, Lf };

// TranslateToPomfi over a text given in pieces. The output for any way of
// cutting the text is the output of the whole. Memory stays constant: a run of
// spaces is held as a count until it turns out not to be trailing.
class PomfiEncoder {
public:
    explicit PomfiEncoder(LineBreaks Breaks = LineBreaks::CrLf);
    void Feed(std::string_view Piece, Sink& out);
    // Feed for callers that must reject bad UTF-8, in the same pass: feeds
    // Piece up to its first byte that is not part of well-formed UTF-8, as
    // Feed would feed that prefix (spaces right before the byte stay held as
    // possibly trailing), and returns the byte's offset; Piece.size() when all
    // of it is well-formed. A sequence cut short by the end of Piece is held
    // for the next piece, as by Feed; if that piece shows it malformed, the
    // held bytes are dropped and 0 is returned.
    std::size_t FeedWellFormed(std::string_view Piece, Sink& out);
    void Finish(Sink& out);  // ends the text; the encoder can then start a new one

private:
    detail::EncoderState& State();
    alignas(8) unsigned char state_[32];  // what is carried from one piece to the next
};

// TranslateToEnglish over a text given in pieces; same guarantees as PomfiEncoder.
class EnglishDecoder {
public:
    explicit EnglishDecoder(LineBreaks Breaks = LineBreaks::CrLf);
    void Feed(std::string_view Piece, Sink& out);
    // As PomfiEncoder::FeedWellFormed (no spaces are held here).
    std::size_t FeedWellFormed(std::string_view Piece, Sink& out);
    void Finish(Sink& out);

private:
    detail::DecoderState& State();
    alignas(8) unsigned char state_[32];
};

// ---------------------------------------------------------------- UTF-8

struct Utf8Check {
    std::size_t validPrefix;  // bytes of whole, well-formed sequences from the start
    bool incompleteTail;      // the bytes after validPrefix are a sequence cut short by the end
};

// How much of `Bytes` is well-formed UTF-8 (for callers that must reject bad input).
Utf8Check CheckUtf8(std::string_view Bytes);

// ---------------------------------------------------------------- speed

// Which implementation of the hot loops runs. Auto picks the fastest one this
// processor has; the others are there for tests and tools such as valgrind.
enum class Kernel { Auto, Scalar, Avx2, Avx512 };

// Selects the kernel for all later calls; returns false (and changes nothing)
// when the processor lacks it.
bool UseKernel(Kernel k);

// The kernel that runs now (never Auto).
Kernel ActiveKernel();

// Selects a kernel for as long as it lives and then the one before it again,
// however the scope is left (for tests and tools).
class ScopedKernel {
public:
    explicit ScopedKernel(Kernel k) : before_(ActiveKernel()), available_(UseKernel(k)) {}
    ~ScopedKernel() { UseKernel(before_); }
    ScopedKernel(const ScopedKernel&) = delete;
    ScopedKernel& operator=(const ScopedKernel&) = delete;
    bool Available() const { return available_; }  // false: the processor lacks it and nothing changed

private:
    Kernel before_;
    bool available_;
};

// ---------------------------------------------------------------- untranslatable text

// A place in a text that a translation cannot carry over.
struct Untranslatable {
    enum class Kind : std::uint8_t {
        NoCode,     // to Pomfi: a character without a code; it repeats the code before it
        NotPomfi,   // to English: a character that is neither a special character of
                    // the code table nor one of m, p, f, M, P, F; it shifts the groups after it
        LetterRun,  // to English: a run of m/p/f letters (either case) between other
                    // characters whose length is not a multiple of three
    };
    Kind kind = Kind::NoCode;
    std::uint64_t position = 0;  // characters before it, from the start of the text
    std::uint64_t length = 1;    // in characters: 1, or the letters of a run
    std::uint64_t line = 1;      // from 1; each LF ends a line
    std::uint64_t column = 1;    // from 1, in characters
    char32_t character = 0;      // the character, or the byte of one that is not well-formed UTF-8; 0 for a run
    bool badByte = false;        // `character` is a byte outside any well-formed sequence
};

// Finds what a translation cannot carry over, in a text given in pieces as to
// the streaming translators: the results for any way of cutting the text are
// those of the whole. Characters are counted as the translators count them.
// Spaces always have a code, so the trimming of the outer spaces changes
// nothing here. Memory stays constant.
//
// Without a listener the finder keeps the count and the first place, and once
// it has the first it only counts, at several bytes a step. With a listener it
// reports every place, in order of position, as soon as it is complete (a run
// when the character after it, or the end, comes).
class UntranslatableFinder {
public:
    enum class Direction { ToPomfi, ToEnglish };

    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void Found(const Untranslatable& place) = 0;
    };

    explicit UntranslatableFinder(Direction direction, Listener* each = nullptr);
    ~UntranslatableFinder();
    UntranslatableFinder(const UntranslatableFinder&) = delete;
    UntranslatableFinder& operator=(const UntranslatableFinder&) = delete;

    void Feed(std::string_view Piece);
    // Feed for a piece that is well-formed UTF-8 and ends where a character
    // ends, as a coder's FeedWellFormed has shown it: the same results,
    // without checking the UTF-8 again.
    void FeedWellFormed(std::string_view Piece);
    void Finish();  // ends the text (a finder reads one text)

    std::uint64_t Count() const;                      // places found so far
    std::uint64_t LetterRuns() const;                 // how many of them are runs of letters
    const std::optional<Untranslatable>& First() const;  // the first of them

    struct State;

private:
    std::unique_ptr<State> s_;
};

// How messages name a place: "'é' (U+00E9)", or "'é'" without `number`;
// "U+0000" alone for a character that would not show or would upset a
// terminal (controls, separators, invisible format characters, surrogates);
// "the byte 0xFF" for a byte outside any well-formed sequence; "a run of 4
// letters".
std::string NameOf(const Untranslatable& place, bool number = true);

// The one-line report on a whole text: "3 characters have no code; the first
// is '#' (U+0023) at line 2, column 7", or to English "2 characters are not
// Pomfi text and 1 run of m/p/f letters does not come in threes; the first
// is …". `count` places, `runs` of them runs of letters; nothing when none.
std::string UntranslatableReport(bool toEnglish, std::uint64_t count, std::uint64_t runs, const Untranslatable& first);

}  // namespace pomfi
