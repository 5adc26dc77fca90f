#include "boxtext.h"

#include <QPlainTextEdit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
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

// Narrows `count` ASCII UTF-16 units (a multiple of eight) to bytes.
void NarrowAscii(const char16_t* s, std::size_t count, unsigned char* o) {
    std::size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < count; ++i) o[i] = static_cast<unsigned char>(s[i]);
}

// True when the eight bytes at `s` are all ASCII.
bool EightAscii(const unsigned char* s) {
    std::uint64_t w;
    std::memcpy(&w, s, sizeof w);
    return (w & 0x8080808080808080ULL) == 0;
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
    std::size_t used = 0;
    const auto room = [&](std::size_t bytes) {
        unsigned char* o = reinterpret_cast<unsigned char*>(out.data()) + used;
        used += bytes;
        return o;
    };

    for (std::size_t i = 0; i < n;) {
        if (const std::size_t run = AsciiRun(s + i, n - i)) {
            NarrowAscii(s + i, run, room(run));
            i += run;
            continue;
        }
        const char16_t c = s[i];
        if (c < 0x80) {
            *room(1) = static_cast<unsigned char>(c);
            ++i;
        } else if (c == kParagraphSeparator) {
            unsigned char* o = room(2);
            o[0] = '\r';
            o[1] = '\n';
            ++i;
        } else if (c < 0x800) {
            unsigned char* o = room(2);
            o[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
            o[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            ++i;
        } else if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(s[i + 1])) {
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            unsigned char* o = room(4);
            o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            i += 2;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            *room(1) = kNoCode;
            ++i;
        } else {
            unsigned char* o = room(3);
            o[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
            o[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            o[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            ++i;
        }
    }
    return out;
}

QString BoxText(std::string_view engineText) {
    const auto* s = reinterpret_cast<const unsigned char*>(engineText.data());
    const std::size_t n = engineText.size();

    std::size_t i = 0;
    while (i + 8 <= n && EightAscii(s + i)) i += 8;
    while (i < n && s[i] < 0x80) ++i;
    if (i < n) {
        QString out = QString::fromUtf8(engineText.data(), static_cast<qsizetype>(n));
        out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return out;
    }

    // ASCII, as the engine's output always is: widen the runs between line
    // breaks at once and write LF for every CR LF.
    QString out;
    out.reserve(static_cast<qsizetype>(n));
    std::size_t from = 0;
    while (from < n) {
        const void* cr = std::memchr(s + from, '\r', n - from);
        std::size_t to = cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - s) : n;
        if (to + 1 < n && s[to + 1] == '\n') {
            out.append(QLatin1StringView(engineText.data() + from, static_cast<qsizetype>(to - from)));
            out.append(QLatin1Char('\n'));
            from = to + 2;
        } else {
            to = cr ? to + 1 : n;  // a lone CR stays
            out.append(QLatin1StringView(engineText.data() + from, static_cast<qsizetype>(to - from)));
            from = to;
        }
    }
    return out;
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
