#include "marks.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <string>

namespace pomfi::ui {
namespace {

constexpr qsizetype kPiece = 64 * 1024;  // units converted for the finder at a time
constexpr int kMargin = 2000;            // units marked beyond what is in view
constexpr qsizetype kSlice = 1024 * 1024;  // units of the whole text's count between events

bool IsLetter(QChar c) {
    const char16_t u = c.unicode() | 0x20;
    return u == u'm' || u == u'p' || u == u'f';
}

bool PairAt(QStringView s, qsizetype i) {
    return i + 1 < s.size() && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate();
}

// A piece of `raw` from `at` that does not split a surrogate pair.
qsizetype PieceEnd(QStringView raw, qsizetype at) {
    qsizetype end = std::min(raw.size(), at + kPiece);
    if (end < raw.size() && raw[end].isLowSurrogate() && raw[end - 1].isHighSurrogate()) ++end;
    return end;
}

// A box's raw text as the finder reads it, in `out`: the same characters as
// the translators get, with each paragraph separator as LF and each lone
// surrogate as U+FFFD (a character without a code either way), so that every
// unit but a surrogate pair is one character.
void FinderText(QStringView raw, QByteArray& out) {
    // Any unit that needs more than encoding? (A plain loop the compiler vectorises.)
    const char16_t* units = raw.utf16();
    unsigned odd = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const unsigned u = units[i];
        odd |= static_cast<unsigned>(u - 0xD800u < 0x800u) | static_cast<unsigned>(u == 0x2029u);
    }
    QString fixed;
    if (odd) {
        fixed = raw.toString();
        for (qsizetype i = 0; i < fixed.size(); ++i) {
            if (fixed[i] == QChar::ParagraphSeparator) fixed[i] = u'\n';
            else if (PairAt(fixed, i)) ++i;
            else if (fixed[i].isSurrogate()) fixed[i] = QChar::ReplacementCharacter;
        }
        raw = fixed;
    }
    QStringEncoder encoder(QStringEncoder::Utf8);
    out.resize(encoder.requiredSpace(raw.size()));
    out.truncate(encoder.appendToBuffer(out.data(), raw) - out.data());
}

// Feeds the finder text of `text` to `finder`, a piece at a time.
void FeedText(pomfi::UntranslatableFinder& finder, QStringView text) {
    QByteArray piece;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype end = PieceEnd(text, at);
        FinderText(text.sliced(at, end - at), piece);
        finder.FeedWellFormed(std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())));
        at = end;
    }
}


// The box's text from document position `from` to `to`, as its raw text has
// it (paragraph separators between blocks, no-break spaces as they are).
QString TextOf(QTextDocument& document, qsizetype from, qsizetype to) {
    if (to <= from) return QString();
    QTextCursor cursor(&document);
    cursor.setPosition(static_cast<int>(from));
    cursor.setPosition(static_cast<int>(to), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// The length of a document's raw text.
qsizetype TextSize(const QTextDocument& document) { return document.characterCount() - 1; }

// How many m/p/f letters stand right before document position `at` (when
// `forward` is false) or from it on, read a chunk at a time.
qsizetype LettersBeside(QTextDocument& document, qsizetype at, bool forward) {
    constexpr qsizetype kChunk = 4096;
    const qsizetype size = TextSize(document);
    qsizetype n = 0;
    for (;;) {
        const qsizetype from = forward ? at + n : std::max<qsizetype>(0, at - n - kChunk);
        const qsizetype to = forward ? std::min(size, at + n + kChunk) : at - n;
        if (to <= from) return n;
        const QString chunk = TextOf(document, from, to);
        qsizetype k = 0;
        if (forward)
            while (k < chunk.size() && IsLetter(chunk[k])) ++k;
        else
            while (k < chunk.size() && IsLetter(chunk[chunk.size() - 1 - k])) ++k;
        n += k;
        if (k < chunk.size()) return n;
    }
}

// Whether document positions at-1 and at hold a surrogate pair.
bool SplitsPair(const QTextDocument& document, qsizetype at) {
    return at > 0 && document.characterAt(static_cast<int>(at)).isLowSurrogate() &&
           document.characterAt(static_cast<int>(at - 1)).isHighSurrogate();
}

// Turns the finder's character counts into units of a text, going forward.
class Units {
public:
    explicit Units(QStringView text) : text_(text) {}
    qsizetype Of(std::uint64_t character) {
        while (character_ < character && unit_ < text_.size()) {
            unit_ += PairAt(text_, unit_) ? 2 : 1;
            ++character_;
        }
        return unit_;
    }

private:
    QStringView text_;
    qsizetype unit_ = 0;
    std::uint64_t character_ = 0;
};

// The place as the box shows it: its character from the box's own text (a
// lone surrogate as itself).
pomfi::Untranslatable InBox(pomfi::Untranslatable place, QStringView text, qsizetype unit) {
    if (place.kind != pomfi::Untranslatable::Kind::LetterRun && unit < text.size()) {
        place.character = PairAt(text, unit) ? QChar::surrogateToUcs4(text[unit], text[unit + 1]) : text[unit].unicode();
        place.badByte = false;
    }
    return place;
}

QString ToolTip(const pomfi::Untranslatable& place) {
    switch (place.kind) {
    case pomfi::Untranslatable::Kind::NoCode:
        return QString::fromStdString(pomfi::NameOf(place)) + QStringLiteral(" has no Pomfi code; it repeats the code before it");
    case pomfi::Untranslatable::Kind::NotPomfi:
        return QString::fromStdString(pomfi::NameOf(place, false)) +
               QStringLiteral(" is not Pomfi text; remove it and translate again");
    case pomfi::Untranslatable::Kind::LetterRun:
        break;
    }
    return QStringLiteral("%1 letters: Pomfi letters come in threes").arg(place.length);
}

// Collects the places of a part of the text as marks.
class Collect final : public pomfi::UntranslatableFinder::Listener {
public:
    Collect(QStringView text, int base, std::uint64_t skipped) : text_(text), units_(text), base_(base), skipped_(skipped) {}
    void Found(const pomfi::Untranslatable& place) override {
        // Positions count from the letters fed before the text (a run's start).
        const std::uint64_t at = place.position >= skipped_ ? place.position - skipped_ : 0;
        const std::uint64_t lost = place.position >= skipped_ ? 0 : skipped_ - place.position;
        const qsizetype from = units_.Of(at);
        qsizetype to = from + 1;
        if (place.kind == pomfi::Untranslatable::Kind::LetterRun) to = from + static_cast<qsizetype>(place.length - lost);
        else if (PairAt(text_, from)) to = from + 2;
        marks.push_back({base_ + static_cast<int>(from), base_ + static_cast<int>(to), ToolTip(InBox(place, text_, from))});
    }
    std::vector<UntranslatableMarks::Mark> marks;

private:
    QStringView text_;
    Units units_;
    int base_;
    std::uint64_t skipped_;
};

}  // namespace

UntranslatableMarks::UntranslatableMarks(QPlainTextEdit& box) : QObject(&box), box_(box) {
    connect(box.document(), &QTextDocument::contentsChange, this, [this] { Clear(); });
    connect(box.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { MarkVisible(); });
    connect(box.horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { MarkVisible(); });
    viewport_ = box.viewport();
    viewport_->installEventFilter(this);
    connect(&summaryTimer_, &QTimer::timeout, this, &UntranslatableMarks::Summarise);
}

UntranslatableMarks::~UntranslatableMarks() = default;

QColor UntranslatableMarks::Colour() { return QColor(0xFF, 0xFF, 0x66); }

void UntranslatableMarks::Show(Direction direction) {
    Clear();
    direction_ = direction;
    shown_ = true;
    MarkVisible();
    // The whole text's count and first place come after the command, a slice
    // at a time while the window has nothing else to do.
    summary_ = std::make_unique<pomfi::UntranslatableFinder>(direction);
    summarised_ = 0;
    summarisedChars_ = 0;
    first_.reset();
    summaryTimer_.start(0);
}

void UntranslatableMarks::Summarise() {
    QTextDocument& document = *box_.document();
    const qsizetype size = TextSize(document);
    qsizetype end = summarised_ + std::min(kSlice, size - summarised_);
    if (end < size && SplitsPair(document, end)) ++end;
    const QString slice = TextOf(document, summarised_, end);
    const bool hadFirst = summary_->First().has_value();
    FeedText(*summary_, slice);
    if (!hadFirst && summary_->First()) {
        // A character is found in the slice that holds it; a run of letters
        // needs no character.
        first_ = *summary_->First();
        if (first_->kind != pomfi::Untranslatable::Kind::LetterRun && first_->position >= summarisedChars_)
            first_ = InBox(*first_, slice, Units(slice).Of(first_->position - summarisedChars_));
    }
    for (qsizetype i = 0; i < slice.size(); ++i) {
        if (PairAt(slice, i)) ++i;
        ++summarisedChars_;
    }
    summarised_ = end;
    if (summarised_ < size) return;
    summaryTimer_.stop();
    summary_->Finish();
    count_ = summary_->Count();
    if (count_ > 0) {
        if (!first_) first_ = *summary_->First();  // a run that the end of the text completes
        SetDescription(QString::fromStdString(
            pomfi::UntranslatableReport(direction_ == Direction::ToEnglish, count_, summary_->LetterRuns(), *first_)));
    }
    summary_.reset();
    emit summarised();
}

void UntranslatableMarks::Clear() {
    if (!shown_) return;
    shown_ = false;
    summaryTimer_.stop();
    summary_.reset();
    first_.reset();
    count_ = 0;
    marks_.clear();
    markedFrom_ = markedTo_ = 0;
    box_.setExtraSelections({});
    if (describing_) SetDescription(QString());
}

void UntranslatableMarks::SetDescription(const QString& summary) {
    if (!describing_) baseDescription_ = box_.accessibleDescription();
    describing_ = !summary.isEmpty();
    QString text = baseDescription_;
    if (describing_) text = text.isEmpty() ? summary : text + QLatin1Char('\n') + summary;
    box_.setAccessibleDescription(text);
    QAccessibleEvent event(&box_, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void UntranslatableMarks::MarkVisible() {
    if (!shown_) return;
    const QRect view = box_.viewport()->rect();
    QTextDocument& document = *box_.document();
    const qsizetype size = TextSize(document);
    const int first = box_.cursorForPosition(view.topLeft()).position();
    const int last = box_.cursorForPosition(view.bottomRight()).position();
    if (!marks_.empty() || markedTo_ > markedFrom_) {
        // Still inside what is marked: nothing to do.
        if (first >= markedFrom_ && last <= markedTo_ && (markedFrom_ == 0 || first - markedFrom_ >= kMargin / 4) &&
            (markedTo_ == size || markedTo_ - last >= kMargin / 4))
            return;
    }
    qsizetype from = std::max(0, first - kMargin);
    qsizetype to = std::min<qsizetype>(size, last + kMargin);
    if (SplitsPair(document, from)) --from;
    if (to < size && SplitsPair(document, to)) ++to;

    pomfi::UntranslatableFinder::Direction direction = direction_;
    // A run of letters is judged whole: the letters of a run that starts
    // before the part are fed first (as "m"s), and the part ends after the run.
    qsizetype runBefore = 0;
    if (direction == Direction::ToEnglish) {
        runBefore = LettersBeside(document, from, false);
        to += LettersBeside(document, to, true);
    }
    const QString part = TextOf(document, from, to);
    Collect collect(part, static_cast<int>(from), static_cast<std::uint64_t>(runBefore));
    pomfi::UntranslatableFinder finder(direction, &collect);
    static const std::string kLetters(4096, 'm');
    for (qsizetype left = runBefore; left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<qsizetype>(left, static_cast<qsizetype>(kLetters.size())));
        finder.Feed(std::string_view(kLetters.data(), n));
        left -= static_cast<qsizetype>(n);
    }
    FeedText(finder, part);
    finder.Finish();

    QList<QTextEdit::ExtraSelection> selections;
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    format.setUnderlineColor(Colour());
    format.setBackground(QColor(0x0B, 0x2E, 0x33, 0x70));  // a darker teal behind, so that a mark shows at a glance
    marks_ = std::move(collect.marks);
    for (const Mark& m : marks_) {
        // Neighbouring marks are drawn as one.
        if (!selections.isEmpty() && selections.last().cursor.selectionEnd() == m.from) {
            selections.last().cursor.setPosition(m.to, QTextCursor::KeepAnchor);
            continue;
        }
        QTextCursor cursor(box_.document());
        cursor.setPosition(m.from);
        cursor.setPosition(m.to, QTextCursor::KeepAnchor);
        selections.append({cursor, format});
    }
    markedFrom_ = static_cast<int>(from);
    markedTo_ = static_cast<int>(to);
    box_.setExtraSelections(selections);
}

QString UntranslatableMarks::toolTipAt(int position) const {
    const auto it = std::upper_bound(marks_.begin(), marks_.end(), position, [](int p, const Mark& m) { return p < m.to; });
    if (it != marks_.end() && it->from <= position) return it->tip;
    return QString();
}

bool UntranslatableMarks::eventFilter(QObject* watched, QEvent* event) {
    // The viewport as it was at the start: while the box is destroyed its
    // viewport still sends events, and the box can no longer be asked.
    if (watched == viewport_) {
        if (event->type() == QEvent::Resize) {
            MarkVisible();
        } else if (event->type() == QEvent::ToolTip && !marks_.empty()) {
            const auto* help = static_cast<QHelpEvent*>(event);
            // The character under the pointer: the one after the nearest
            // cursor position, or the one before when the pointer is left of it.
            const QTextCursor cursor = box_.cursorForPosition(help->pos());
            int position = cursor.position();
            if (help->pos().x() < box_.cursorRect(cursor).left() && position > 0) --position;
            const QString tip = toolTipAt(position);
            if (!tip.isEmpty()) {
                QToolTip::showText(help->globalPos(), tip, viewport_);
                return true;
            }
            QToolTip::hideText();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pomfi::ui
