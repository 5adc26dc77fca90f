// Text crossing the border between the text boxes, the engine and the clipboard.
//
// A text box keeps its lines as blocks, which its raw document text separates
// with U+2029. The engine's text is UTF-8 with CR LF line breaks. The
// clipboard carries LF line breaks.
#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pomfi.h"

class QPlainTextEdit;
class QTextCursor;
class QTextDocument;

namespace pomfi::ui {

// The engine's text for a box's raw text: every U+2029 becomes CR LF and all
// else is encoded as UTF-8 unchanged (a no-break space stays one, U+2028 stays
// U+2028). A lone surrogate becomes U+0000, which the engine, like the
// surrogate, counts as one character without a code.
std::string EngineText(QStringView raw);

// The text to put into a box for an engine text: CR LF becomes LF, which the
// box takes as its line break. Bytes that are not well-formed UTF-8 become
// U+FFFD.
QString BoxText(std::string_view engineText);

// Where a streaming translator writes the text for a box: the engine's
// output, which is ASCII, with CR LF as LF however the bytes were cut. The
// text collects until Take(), or, with a cursor, goes into the cursor's
// document every so often as it grows, so that a large text is never held
// whole beside the document's own copy.
class BoxTextSink final : public pomfi::Sink {
public:
    // `expectedChars`: the room the collected text gets from the start.
    explicit BoxTextSink(qsizetype expectedChars = 0, QTextCursor* into = nullptr);

    char* Reserve(std::size_t n) override;
    void Commit(std::size_t k) override;

    // The text committed and not yet taken or written to the cursor; the
    // sink starts empty again.
    QString Take();

private:
    void Append(const char* s, std::size_t n);
    void Flush();

    std::unique_ptr<char[]> room_;  // what Reserve hands out, reused
    std::size_t roomSize_ = 0;
    QString text_;                  // the text so far
    bool heldCR_ = false;           // the bytes ended with a CR, not yet written
    QTextCursor* into_;
};

// The input a translation command read, kept for its last result: a short
// one as the box's raw text, which the command reads whole anyway; a long one
// as the engine text it made, in the pieces it made it in, never whole.
struct KeptInput {
    QString raw;
    std::vector<std::string> pieces;

    // The engine text of the input.
    std::string Engine() const;
};

// The output box's text for a translation command on a box's raw text:
// BoxText(pomfi::TranslateToPomfi(EngineText(raw))) and
// BoxText(pomfi::TranslateToEnglish(EngineText(raw))). The raw text goes to
// the engine's streaming translator a piece at a time, turned into engine
// text as it goes, so that neither engine text is ever made whole.
QString PomfiBoxText(QStringView raw);
QString EnglishBoxText(QStringView raw);

// The same commands from one box into another: `output` shows the
// translation of `input`'s text. A long text is read a line at a time and
// never copied whole, and its result goes into `output` as it is made. When
// `kept` is given, it receives the input that was translated.
void ShowPomfi(const QTextDocument& input, QPlainTextEdit& output, KeptInput* kept = nullptr);
void ShowEnglish(const QTextDocument& input, QPlainTextEdit& output, KeptInput* kept = nullptr);

// The clipboard's text for a box's raw text: every U+2029 becomes LF.
QString ClipboardText(QStringView raw);

// The box's whole text as the engine reads it.
std::string ReadBox(const QPlainTextEdit& box);

// Shows an engine text in a box, replacing what it held; the box's undo
// history goes with it.
void ShowInBox(QPlainTextEdit& box, std::string_view engineText);

// Replaces a box's whole text as one edit that undo takes back. The text may
// break lines with LF, CR LF or CR. The cursor ends after the new text.
void ReplaceBoxText(QPlainTextEdit& box, const QString& text);

}  // namespace pomfi::ui
