// Text crossing the border between the text boxes, the engine and the clipboard.
//
// A text box keeps its lines as blocks, which its raw document text separates
// with U+2029. The engine's text is UTF-8 with CR LF line breaks. The
// clipboard carries LF line breaks.
#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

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
