#include "boxtext.h"

#include <QPlainTextEdit>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstring>
#include <utility>

namespace pomfi::ui {
namespace {

constexpr char16_t kParagraphSeparator = 0x2029;

// The units of raw text turned into engine text at a time: their engine text
// (at most three bytes a unit) and what a translator makes of it stay in the
// processor's caches.
constexpr qsizetype kPieceUnits = 8192;
constexpr std::size_t kPieceBytes = 3 * kPieceUnits;

// The engine text a command keeps is held in pieces of about this size.
constexpr std::size_t kKeptPieceBytes = std::size_t(1) << 20;

// A sink writing into a document hands it the text in parts of this many
// units or more.
constexpr qsizetype kFlushUnits = qsizetype(1) << 18;

// Inputs of at least this many units are read a line at a time and
// translated into the output box as the text is made. A smaller one is read
// whole (and kept as it was read) and its result made whole and shown with
// setPlainText, which is quicker: the box's own cursor leaves the document
// while it fills.
constexpr qsizetype kStreamUnits = qsizetype(1) << 22;

// UTF-8 with every invalid unit, which can only be a lone surrogate, as NUL.
// Stateless: a high surrogate at the end of a part is a lone one.
QStringEncoder Utf8Encoder() {
    return QStringEncoder(QStringConverter::Utf8,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInvalidToNull);
}

// Writes the engine text of `raw` to `out`, which has room for three bytes a
// unit, and returns its end.
char* WriteEngineText(QStringEncoder& encoder, QStringView raw, char* out) {
    for (;;) {
        const qsizetype separator = raw.indexOf(QChar(kParagraphSeparator));
        out = encoder.appendToBuffer(out, separator < 0 ? raw : raw.first(separator));
        if (separator < 0) return out;
        *out++ = '\r';
        *out++ = '\n';
        raw = raw.sliced(separator + 1);
    }
}

// The engine text of a raw text given in parts, fed to a streaming translator
// a piece at a time as it is made, and kept when asked.
template <typename Coder>
class EngineFeed {
public:
    EngineFeed(pomfi::Sink& sink, std::vector<std::string>* kept)
        : sink_(sink), kept_(kept), piece_(new char[kPieceBytes + 2]) {}

    // More raw text.
    void Raw(QStringView raw) {
        while (!raw.isEmpty()) {
            qsizetype m = std::min(kPieceUnits, raw.size());
            if (m < raw.size() && raw[m - 1].isHighSurrogate()) --m;  // a surrogate pair stays in one piece
            if (used_ + 3 * static_cast<std::size_t>(m) > kPieceBytes) Feed();
            used_ = static_cast<std::size_t>(WriteEngineText(encoder_, raw.first(m), piece_.get() + used_) -
                                             piece_.get());
            raw = raw.sliced(m);
        }
    }

    // The line break between two blocks of a document.
    void LineBreak() {
        if (used_ + 2 > kPieceBytes) Feed();
        piece_[used_++] = '\r';
        piece_[used_++] = '\n';
    }

    void Finish() {
        Feed();
        coder_.Finish(sink_);
    }

private:
    void Feed() {
        if (used_ == 0) return;
        const std::string_view bytes(piece_.get(), used_);
        coder_.Feed(bytes, sink_);
        if (kept_) {
            if (kept_->empty() || kept_->back().size() + used_ > kKeptPieceBytes) {
                kept_->emplace_back();
                kept_->back().reserve(std::max(kKeptPieceBytes, used_));
            }
            kept_->back() += bytes;
        }
        used_ = 0;
    }

    Coder coder_;
    pomfi::Sink& sink_;
    std::vector<std::string>* kept_;
    QStringEncoder encoder_ = Utf8Encoder();
    std::unique_ptr<char[]> piece_;
    std::size_t used_ = 0;
};

// A document's text a block at a time: one line is the most ever copied.
template <typename Coder>
void FeedBlocks(const QTextDocument& document, EngineFeed<Coder>& feed) {
    for (QTextBlock block = document.begin(); block.isValid();) {
        feed.Raw(block.text());
        block = block.next();
        if (block.isValid()) feed.LineBreak();
    }
    feed.Finish();
}

template <typename Coder>
QString TranslateRaw(QStringView raw, qsizetype expectedChars) {
    BoxTextSink sink(expectedChars);
    EngineFeed<Coder> feed(sink, nullptr);
    feed.Raw(raw);
    feed.Finish();
    return sink.Take();
}

// Replaces `output`'s text by the translation of `input`'s, as setPlainText
// would: no undo step, the cursor at the start.
template <typename Coder>
void TranslateInto(const QTextDocument& input, QPlainTextEdit& output, KeptInput* kept, qsizetype expectedChars) {
    if (input.characterCount() < kStreamUnits) {
        QString raw = input.toRawText();
        output.setPlainText(TranslateRaw<Coder>(raw, expectedChars));
        if (kept) *kept = {std::move(raw), {}};
        return;
    }
    if (kept) *kept = {};
    output.clear();
    QTextCursor cursor(output.document());
    cursor.beginEditBlock();
    {
        BoxTextSink sink(0, &cursor);
        EngineFeed<Coder> feed(sink, kept ? &kept->pieces : nullptr);
        FeedBlocks(input, feed);
        sink.Take();  // writes the rest
    }
    cursor.endEditBlock();
    output.setTextCursor(QTextCursor(output.document()));
}

}  // namespace

std::string EngineText(QStringView raw) {
    std::string out(3 * static_cast<std::size_t>(raw.size()), '\0');
    QStringEncoder encoder = Utf8Encoder();
    out.resize(static_cast<std::size_t>(WriteEngineText(encoder, raw, out.data()) - out.data()));
    return out;
}

QString BoxText(std::string_view engineText) {
    QString out = QString::fromUtf8(engineText.data(), static_cast<qsizetype>(engineText.size()));
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

BoxTextSink::BoxTextSink(qsizetype expectedChars, QTextCursor* into) : into_(into) {
    text_.reserve(into ? kFlushUnits + qsizetype(kPieceBytes) : expectedChars);
}

char* BoxTextSink::Reserve(std::size_t n) {
    if (n > roomSize_) {
        room_.reset(new char[n]);
        roomSize_ = n;
    }
    return room_.get();
}

void BoxTextSink::Commit(std::size_t k) {
    Append(room_.get(), k);
    if (into_ && text_.size() >= kFlushUnits) Flush();
}

// The engine's output is ASCII, so each byte is one unit of the text. A CR
// that ends the bytes is held back: the next may start with its LF.
void BoxTextSink::Append(const char* s, std::size_t n) {
    if (n == 0) return;
    std::size_t i = 0;
    if (heldCR_) {
        heldCR_ = false;
        if (s[0] == '\n') {
            text_.append(QLatin1Char('\n'));
            i = 1;
        } else {
            text_.append(QLatin1Char('\r'));
        }
    }
    while (i < n) {
        const void* cr = std::memchr(s + i, '\r', n - i);
        const std::size_t to = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - s) : n;
        text_.append(QLatin1StringView(s + i, static_cast<qsizetype>(to - i)));
        i = to;
        if (i == n) break;
        if (i + 1 == n) {
            heldCR_ = true;
            break;
        }
        if (s[i + 1] == '\n') {
            text_.append(QLatin1Char('\n'));
            i += 2;
        } else {
            text_.append(QLatin1Char('\r'));  // a lone CR stays
            ++i;
        }
    }
}

// Writes the text to the cursor but for a CR at its end: the document would
// take that CR and an LF after it, written apart, as two line breaks.
void BoxTextSink::Flush() {
    const bool lastCR = text_.endsWith(QLatin1Char('\r'));
    if (lastCR) text_.chop(1);
    into_->insertText(text_);
    text_.resize(0);  // keeps its room
    if (lastCR) text_.append(QLatin1Char('\r'));
}

QString BoxTextSink::Take() {
    if (heldCR_) text_.append(QLatin1Char('\r'));
    heldCR_ = false;
    if (into_) {
        if (!text_.isEmpty()) into_->insertText(text_);
        text_.clear();
        return QString();
    }
    return std::exchange(text_, QString());
}

std::string KeptInput::Engine() const {
    if (pieces.empty()) return EngineText(raw);
    std::size_t size = 0;
    for (const std::string& piece : pieces) size += piece.size();
    std::string out;
    out.reserve(size);
    for (const std::string& piece : pieces) out += piece;
    return out;
}

QString PomfiBoxText(QStringView raw) {
    // A letter becomes three characters.
    return TranslateRaw<pomfi::PomfiEncoder>(raw, 3 * raw.size());
}

QString EnglishBoxText(QStringView raw) {
    // Three characters become one letter, and the rest stays as it is.
    return TranslateRaw<pomfi::EnglishDecoder>(raw, raw.size() / 2);
}

void ShowPomfi(const QTextDocument& input, QPlainTextEdit& output, KeptInput* kept) {
    TranslateInto<pomfi::PomfiEncoder>(input, output, kept, 3 * input.characterCount());
}

void ShowEnglish(const QTextDocument& input, QPlainTextEdit& output, KeptInput* kept) {
    TranslateInto<pomfi::EnglishDecoder>(input, output, kept, input.characterCount() / 2);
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
