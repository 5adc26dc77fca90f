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

#include "pomfi.h"

class QPlainTextEdit;

namespace pomfi::ui {

// The engine's text for a box's raw text: every U+2029 becomes CR LF and all
// else is encoded as UTF-8 unchanged (a no-break space stays one, U+2028 stays
// U+2028). A lone surrogate becomes the single byte 0xFF, which the engine
// counts as one character without a code.
std::string EngineText(QStringView raw);

// The text to put into a box for an engine text: CR LF becomes LF, which the
// box takes as its line break. Bytes that are not well-formed UTF-8 become
// U+FFFD (the engine's own output is ASCII and has none).
QString BoxText(std::string_view engineText);

// Where a streaming translator writes the text for a box: Take() returns the
// BoxText of all the bytes committed, in order, however they were cut. ASCII
// bytes go into the text as they come; from the first commit that holds any
// other byte on, the bytes wait and go through BoxText at the end. For a
// translator with LF line breaks, whose text has the box's own line breaks
// already, Take() returns the bytes as UTF-8 with nothing folded.
class BoxTextSink final : public pomfi::Sink {
public:
    // `breaks`: the translator's line breaks. `expectedChars`: the room the
    // text gets from the start.
    explicit BoxTextSink(pomfi::LineBreaks breaks = pomfi::LineBreaks::CrLf, qsizetype expectedChars = 0);

    char* Reserve(std::size_t n) override;
    void Commit(std::size_t k) override;

    // The text for everything committed so far; the sink starts empty again.
    QString Take();

private:
    std::unique_ptr<char[]> room_;  // what Reserve hands out, reused
    std::size_t roomSize_ = 0;
    bool lfBreaks_;                 // the bytes have the box's line breaks already
    QString text_;                  // the text of the ASCII commits
    bool heldCR_ = false;           // they ended with a CR, not yet written
    bool utf8_ = false;             // a commit held a byte that is not ASCII
    std::string rest_;              // the bytes from that commit on
};

// The output box's text for a translation command on the input box's raw
// text: BoxText(pomfi::TranslateToPomfi(EngineText(raw))) and
// BoxText(pomfi::TranslateToEnglish(EngineText(raw))). The raw text goes to
// the engine's streaming translator a piece at a time, turned into engine
// text as it goes, and its output into a BoxTextSink, so that neither engine
// text is ever made whole.
QString PomfiBoxText(QStringView raw);
QString EnglishBoxText(QStringView raw);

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
