#include "boxtext.h"

#include <QPlainTextEdit>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define POMFI_HAVE_AVX512_NARROWING 1
#endif
#include <QTextCursor>
#include <QTextDocument>

namespace pomfi::ui {
namespace {

constexpr char16_t kParagraphSeparator = 0x2029;
constexpr unsigned char kNoCode = 0xFF;  // never part of well-formed UTF-8

bool IsHighSurrogate(char16_t c) { return (c & 0xFC00) == 0xD800; }
bool IsLowSurrogate(char16_t c) { return (c & 0xFC00) == 0xDC00; }

// The number of UTF-16 units from `s` on, a multiple of eight, that are all
// ASCII (up to `n`).
std::size_t AsciiRun(const char16_t* s, std::size_t n) {
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF) break;
    }
#else
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w[2];
        std::memcpy(w, s + i, sizeof w);
        if (((w[0] | w[1]) & 0xFF80FF80FF80FF80ULL) != 0) break;
    }
#endif
    return i;
}

// True when the `n` bytes at `s` are all ASCII.
bool IsAscii(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
#ifdef __SSE2__
    for (; i + 64 <= n; i += 64) {
        const auto* v = reinterpret_cast<const __m128i*>(s + i);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                         _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
        if (_mm_movemask_epi8(any) != 0) return false;
    }
#endif
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s + i, sizeof w);
        if ((w & 0x8080808080808080ULL) != 0) return false;
    }
    for (; i < n; ++i)
        if (s[i] >= 0x80) return false;
    return true;
}

// Widens `n` ASCII bytes to UTF-16 units.
void WidenAscii(const unsigned char* s, std::size_t n, char16_t* o) {
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        _mm_prefetch(reinterpret_cast<const char*>(o + i) + 4096, _MM_HINT_ET0);  // for writing
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < n; ++i) o[i] = s[i];
}

// Appends ASCII engine text to a box's text, CR LF as LF. A CR that ends the
// bytes is held back in `heldCR` (the next bytes may start with its LF); one
// held from before is written first.
void AppendAscii(QString& out, const unsigned char* s, std::size_t n, bool& heldCR) {
    if (n == 0) return;
    const qsizetype base = out.size();
    out.resize(base + static_cast<qsizetype>(n) + 1);  // every byte, and a CR held from before
    char16_t* const start = reinterpret_cast<char16_t*>(out.data());
    char16_t* o = start + base;
    std::size_t i = 0;
    if (heldCR) {
        heldCR = false;
        if (s[0] == '\n') {
            *o++ = u'\n';
            i = 1;
        } else {
            *o++ = u'\r';
        }
    }
    while (i < n) {
        const void* cr = std::memchr(s + i, '\r', n - i);
        const std::size_t to = cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - s) : n;
        WidenAscii(s + i, to - i, o);
        o += to - i;
        i = to;
        if (i == n) break;
        if (i + 1 == n) {
            heldCR = true;
            break;
        }
        if (s[i + 1] == '\n') {
            *o++ = u'\n';
            i += 2;
        } else {
            *o++ = u'\r';  // a lone CR stays
            ++i;
        }
    }
    out.resize(o - start);
}

#ifdef POMFI_HAVE_AVX512_NARROWING
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // raised inside GCC's own vpmovwb intrinsic
#endif

// The engine text with LF line breaks of the units from `s` on, thirty-two at
// a time while they are all ASCII other than CR and LF, or U+2029 (which
// becomes LF). Advances `o` and returns the units done.
__attribute__((target("avx512f,avx512bw"))) std::size_t NarrowLfAvx512(const char16_t* s, std::size_t n,
                                                                         unsigned char*& o) {
    const __m512i separator = _mm512_set1_epi16(static_cast<short>(kParagraphSeparator));
    const __m512i lf = _mm512_set1_epi16('\n'), cr = _mm512_set1_epi16('\r'), ascii = _mm512_set1_epi16(0x7F);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        _mm_prefetch(reinterpret_cast<const char*>(s + i) + 4096, _MM_HINT_T0);
        const __m512i v = _mm512_loadu_si512(s + i);
        const __mmask32 seps = _mm512_cmpeq_epi16_mask(v, separator);
        if ((_mm512_cmpgt_epu16_mask(v, ascii) & ~seps) | _mm512_cmpeq_epi16_mask(v, lf) |
            _mm512_cmpeq_epi16_mask(v, cr))
            break;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i), _mm512_cvtepi16_epi8(_mm512_mask_mov_epi16(v, seps, lf)));
    }
    o += i;
    return i;
}
#pragma GCC diagnostic pop
#endif

// Writes the engine text of the `n` units at `s` to `o`, which has room for
// it (at most three bytes a unit), and returns its end. A surrogate pair must
// not be cut at `n` unless the text ends there.
//
// With `Lf`, U+2029 becomes a lone LF instead of CR LF: the engine text for a
// translator with LF line breaks. No other LF may then stand for itself, so a
// CR or LF unit makes it stop and return null.
template <bool Lf>
unsigned char* WriteEngineText(const char16_t* s, std::size_t n, unsigned char* o, bool avx512 = false) {
#ifdef __SSE2__
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i separator = _mm_set1_epi16(static_cast<short>(kParagraphSeparator));
    const __m128i ascii = _mm_set1_epi16(0x7F), zero = _mm_setzero_si128();
#endif
    std::size_t i = 0;
    while (i < n) {
#ifdef POMFI_HAVE_AVX512_NARROWING
        if (Lf && avx512) i += NarrowLfAvx512(s + i, n - i, o);
#endif
#ifdef __SSE2__
        // ASCII sixteen units at a time (with `Lf`, U+2029 too, and no CR or LF).
        while (i + 16 <= n) {
            // The hardware's own prefetching does not keep up with this loop.
            _mm_prefetch(reinterpret_cast<const char*>(s + i) + 4096, _MM_HINT_T0);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
            if constexpr (Lf) {
                // Every unit ASCII (at most 0x7F, unsigned) or U+2029.
                const __m128i sepA = _mm_cmpeq_epi16(a, separator), sepB = _mm_cmpeq_epi16(b, separator);
                const __m128i okA = _mm_or_si128(_mm_cmpeq_epi16(_mm_subs_epu16(a, ascii), zero), sepA);
                const __m128i okB = _mm_or_si128(_mm_cmpeq_epi16(_mm_subs_epu16(b, ascii), zero), sepB);
                // Then packing makes each U+2029 0xFF and keeps the rest.
                const __m128i bytes = _mm_packus_epi16(a, b);
                const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
                if (_mm_movemask_epi8(_mm_andnot_si128(breaks, _mm_packs_epi16(okA, okB))) != 0xFFFF) break;
                // 0xFF ^ 0xF5 is the LF.
                const __m128i seps = _mm_packs_epi16(sepA, sepB);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                                 _mm_xor_si128(bytes, _mm_and_si128(seps, _mm_set1_epi8(static_cast<char>(0xF5)))));
            } else {
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), high), _mm_setzero_si128())) !=
                    0xFFFF)
                    break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
            }
            o += 16;
            i += 16;
        }
        if (i == n) break;
#endif
        const char16_t c = s[i];
        if (Lf && (c == u'\r' || c == u'\n')) {
            return nullptr;
        } else if (c < 0x80) {
            *o++ = static_cast<unsigned char>(c);
            ++i;
        } else if (c == kParagraphSeparator) {
            if (!Lf) *o++ = '\r';
            *o++ = '\n';
            ++i;
        } else if (c < 0x800) {
            o[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
            o[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            o += 2;
            ++i;
        } else if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(s[i + 1])) {
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            o += 4;
            i += 2;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            *o++ = kNoCode;
            ++i;
        } else {
            o[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
            o[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            o[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            o += 3;
            ++i;
        }
    }
    return o;
}

// The units of raw text turned into engine text at a time: their engine text
// (at most three bytes a unit) and what a translator makes of it stay in the
// processor's caches.
constexpr std::size_t kPieceUnits = 8192;

// BoxText(Translate(EngineText(raw))) for the streaming translator `Coder`,
// one piece of the raw text at a time, with the translator's LF line breaks:
// it reads each U+2029 as a lone LF and writes the box's own line breaks, so
// that neither side has a CR LF to make or fold. That takes a raw text with no
// CR or LF unit of its own, which is what a text box holds (it makes every
// line break a U+2029); for any other, the result is made again with CR LF
// line breaks, as the engine text has them.
template <typename Coder>
QString TranslatePieces(QStringView raw, qsizetype expectedChars) {
    const auto* s = reinterpret_cast<const char16_t*>(raw.utf16());
    const auto n = static_cast<std::size_t>(raw.size());
    unsigned char piece[3 * kPieceUnits];
    const bool avx512 = pomfi::ActiveKernel() == pomfi::Kernel::Avx512;
    const auto translate = [&]<bool Lf>(BoxTextSink& sink) {
        Coder coder(Lf ? pomfi::LineBreaks::Lf : pomfi::LineBreaks::CrLf);
        for (std::size_t i = 0; i < n;) {
            std::size_t m = std::min(kPieceUnits, n - i);
            if (i + m < n && IsHighSurrogate(s[i + m - 1])) --m;  // a surrogate pair stays in one piece
            const unsigned char* end = WriteEngineText<Lf>(s + i, m, piece, avx512);
            if (!end) return false;
            coder.Feed(std::string_view(reinterpret_cast<const char*>(piece), static_cast<std::size_t>(end - piece)),
                       sink);
            i += m;
        }
        coder.Finish(sink);
        return true;
    };
    {
        BoxTextSink sink(pomfi::LineBreaks::Lf, expectedChars);
        if (translate.template operator()<true>(sink)) return sink.Take();
    }
    BoxTextSink sink(pomfi::LineBreaks::CrLf, expectedChars);
    translate.template operator()<false>(sink);
    return sink.Take();
}

}  // namespace

std::string EngineText(QStringView raw) {
    const auto* s = reinterpret_cast<const char16_t*>(raw.utf16());
    const auto n = static_cast<std::size_t>(raw.size());

    // Measured first, so that the text is written once into its own room.
    std::size_t size = 0;
    for (std::size_t i = 0; i < n;) {
        if (const std::size_t run = AsciiRun(s + i, n - i)) {
            size += run;
            i += run;
            continue;
        }
        const char16_t c = s[i];
        const bool pair = IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(s[i + 1]);
        size += c < 0x80                                   ? 1
                : c < 0x800 || c == kParagraphSeparator    ? 2
                : pair                                     ? 4
                : IsHighSurrogate(c) || IsLowSurrogate(c) ? 1
                                                           : 3;
        i += pair ? 2 : 1;
    }

    std::string out(size, '\0');
    WriteEngineText<false>(s, n, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

QString BoxText(std::string_view engineText) {
    const auto* s = reinterpret_cast<const unsigned char*>(engineText.data());
    const std::size_t n = engineText.size();
    if (!IsAscii(s, n)) {
        QString out = QString::fromUtf8(engineText.data(), static_cast<qsizetype>(n));
        out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return out;
    }
    // ASCII, as the engine's output always is.
    QString out;
    out.reserve(static_cast<qsizetype>(n) + 1);
    bool heldCR = false;
    AppendAscii(out, s, n, heldCR);
    if (heldCR) out.append(QLatin1Char('\r'));
    return out;
}

BoxTextSink::BoxTextSink(pomfi::LineBreaks breaks, qsizetype expectedChars) : lfBreaks_(breaks == pomfi::LineBreaks::Lf) {
    text_.reserve(expectedChars);
}

char* BoxTextSink::Reserve(std::size_t n) {
    if (n > roomSize_) {
        room_.reset(new char[n]);
        roomSize_ = n;
    }
    return room_.get();
}

void BoxTextSink::Commit(std::size_t k) {
    const auto* s = reinterpret_cast<const unsigned char*>(room_.get());
    if (!utf8_ && IsAscii(s, k)) {
        if (lfBreaks_) {
            const qsizetype base = text_.size();
            text_.resize(base + static_cast<qsizetype>(k));
            WidenAscii(s, k, reinterpret_cast<char16_t*>(text_.data()) + base);
        } else {
            AppendAscii(text_, s, k, heldCR_);
        }
        return;
    }
    // The rest goes through BoxText at the end. The ASCII text before it
    // decodes on its own, and a CR held back joins the rest.
    if (!utf8_) {
        utf8_ = true;
        if (heldCR_) rest_.push_back('\r');
        heldCR_ = false;
    }
    rest_.append(room_.get(), k);
}

QString BoxTextSink::Take() {
    if (utf8_) {
        text_ += lfBreaks_ ? QString::fromUtf8(rest_.data(), static_cast<qsizetype>(rest_.size())) : BoxText(rest_);
    } else if (heldCR_) {
        text_.append(QLatin1Char('\r'));
    }
    heldCR_ = false;
    utf8_ = false;
    rest_.clear();
    return std::exchange(text_, QString());
}

QString PomfiBoxText(QStringView raw) {
    // A letter becomes three characters.
    return TranslatePieces<pomfi::PomfiEncoder>(raw, 3 * raw.size());
}

QString EnglishBoxText(QStringView raw) {
    // Three characters become one letter, and the rest stays as it is.
    return TranslatePieces<pomfi::EnglishDecoder>(raw, raw.size() / 2);
}

QString ClipboardText(QStringView raw) {
    QString out = raw.toString();
    out.replace(QChar(kParagraphSeparator), QLatin1Char('\n'));
    return out;
}

std::string ReadBox(const QPlainTextEdit& box) {
    // toRawText, unlike toPlainText, keeps no-break spaces and U+2028 as they are.
    return EngineText(box.document()->toRawText());
}

void ShowInBox(QPlainTextEdit& box, std::string_view engineText) {
    box.setPlainText(BoxText(engineText));
}

void ReplaceBoxText(QPlainTextEdit& box, const QString& text) {
    QTextCursor cursor(box.document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    if (text.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(text);
    cursor.endEditBlock();
    box.setTextCursor(cursor);
}

}  // namespace pomfi::ui
