#include "form1.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <algorithm>
#include <new>

#include "access.h"
#include "boxtext.h"
#include "busy.h"
#include "form2.h"
#include "look.h"
#include "marks.h"
#include "pomfi.h"

using namespace pomfi::ui;

namespace {

const QColor kWindowColour(0xC0, 0xC0, 0xC0);
const QColor kBoxColour(0x2D, 0x98, 0xA4);
const QColor kBoxTextColour(0xFF, 0xFF, 0xFF);
const QColor kFrameColour(0x84, 0xD4, 0xDE);
const QColor kGreyButton(0xE0, 0xE0, 0xE0);
const QColor kTealButton(0x84, 0xD4, 0xDE);

QGroupBox* MakeFrame(QWidget& parent, const QString& name, const QString& caption, const QRect& rect) {
    auto* frame = new FrameBox(caption, &parent);
    frame->setObjectName(name);
    frame->setGeometry(rect);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, kFrameColour);
    frame->setPalette(palette);
    return frame;
}

}  // namespace

Form1::Form1(QWidget* parent)
    : QWidget(parent, Qt::Window), background_(QStringLiteral(":/pomfi/background.png")) {
    ReportAsWindow(*this);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("The Pomfi Translator by Tobrek"));
    setWindowIcon(WindowIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(767, 325);
    setFont(InterfaceFont());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kWindowColour);
    setPalette(palette);

    // Created back to front: frames, then the boxes, then the buttons.
    Frame1 = MakeFrame(*this, QStringLiteral("Frame1"), QStringLiteral("Type Message Here"), QRect(175, 42, 484, 127));
    Frame2 = MakeFrame(*this, QStringLiteral("Frame2"), QStringLiteral("Translation"), QRect(175, 168, 484, 127));

    Text1 = MakeBox(*this, QStringLiteral("Text1"), QRect(189, 70, 456, 92), BoxFont(12));
    ColourBox(*Text1, kBoxColour, kBoxTextColour);
    Text1->setPlainText(QStringLiteral("Text1"));
    Text1->installEventFilter(this);
    marks_ = new UntranslatableMarks(*Text1);
    marks_->setObjectName(QStringLiteral("marks"));
    connect(Text1->document(), &QTextDocument::contentsChanged, this, [this] { ++inputEdits_; });

    Text2 = MakeBox(*this, QStringLiteral("Text2"), QRect(189, 196, 456, 92), BoxFont(12));
    ColourBox(*Text2, kBoxColour, kBoxTextColour);
    Text2->setReadOnly(true);
    Text2->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Text2->setUndoRedoEnabled(false);
    Text2->setFocusPolicy(Qt::StrongFocus);

    const auto button = [this](const char* name, const char* caption, QRect rect, QColor face) {
        return MakeButton(*this, QLatin1String(name), QLatin1String(caption), rect, face);
    };
    Command1 = button("Command1", "Speak Pomfi", QRect(469, 7, 85, 36), kGreyButton);
    Command2 = button("Command2", "Speak English", QRect(560, 7, 85, 36), kGreyButton);
    Command3 = button("Command3", "Copy", QRect(560, 175, 85, 22), kTealButton);
    Command4 = button("Command4", "Paste", QRect(469, 49, 85, 22), kTealButton);
    Command5 = button("Command5", "Clear", QRect(560, 49, 85, 22), kTealButton);
    Command6 = button("Command6", "Help", QRect(126, 7, 71, 15), kTealButton);
    Command7 = button("Command7", "Un-Pad", QRect(70, 273, 85, 22), kGreyButton);
    Command8 = button("Command8", "Pad", QRect(70, 252, 85, 22), kGreyButton);
    for (QPushButton* hidden : {Command7, Command8}) {
        HideFromAccessibility(*hidden);
        hidden->setVisible(false);
        hidden->setFocusPolicy(Qt::NoFocus);
    }

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &Form1::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &Form1::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &Form1::Command7_Click);
    connect(Command8, &QPushButton::clicked, this, &Form1::Command8_Click);

    // Keys that no text box uses for editing.
    const QKeySequence speakPomfiKey(Qt::CTRL | Qt::Key_Return), speakEnglishKey(Qt::CTRL | Qt::SHIFT | Qt::Key_Return),
        copyKey(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
    AddShortcut(*Command1, {speakPomfiKey, Qt::CTRL | Qt::Key_Enter});
    AddShortcut(*Command2, {speakEnglishKey, Qt::CTRL | Qt::SHIFT | Qt::Key_Enter});
    AddShortcut(*Command3, {copyKey});
    AddShortcut(*Command4, {Qt::CTRL | Qt::SHIFT | Qt::Key_V});
    AddShortcut(*Command5, {Qt::CTRL | Qt::SHIFT | Qt::Key_Delete});
    AddShortcut(*Command6, {Qt::Key_F1});
    Text1->setAccessibleName(Frame1->title());
    Text1->setAccessibleDescription(
        QStringLiteral("The text to translate. Enter starts a new line; %1 speaks Pomfi, %2 speaks English.")
            .arg(speakPomfiKey.toString(QKeySequence::NativeText), speakEnglishKey.toString(QKeySequence::NativeText)));
    Text2->setAccessibleName(Frame2->title());
    Text2->setAccessibleDescription(QStringLiteral("The translation, read only. %1 copies it.")
                                        .arg(copyKey.toString(QKeySequence::NativeText)));

    QWidget* const order[] = {Text1, Text2, Command1, Command2, Command3, Command4, Command5, Command6};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    UseFusionStyle(*this);
    UseButtonKeys(*this);
    Text1->setFocus();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
}

Form1::~Form1() { delete help_; }

void Form1::paintEvent(QPaintEvent*) {
    // Drawn unscaled from the top-left corner, in the rendering for this
    // screen's pixel density; the window clips what does not fit.
    QPainter painter(this);
    painter.drawPixmap(0, 0, background_.pixmap(devicePixelRatioF()));
}

void Form1::closeEvent(QCloseEvent* event) {
    if (help_) help_->hide();
    event->accept();
    emit closed();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    // Shift+Enter would put U+2028 into the box: a line break to the eye but no
    // line break to the engine. Every Enter in the input box starts a new line.
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ShiftModifier) && !Text1->isReadOnly()) {
            Text1->textCursor().insertBlock();
            Text1->ensureCursorVisible();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

const std::string& Form1::lastPomfi() const {
    if (!lastPomfi_.text) {
        std::string TextInput = lastPomfi_.input->Engine();
        lastPomfi_.text = pomfi::SpeakPomfi(TextInput);
    }
    return *lastPomfi_.text;
}

const std::string& Form1::lastEnglish() const {
    if (!lastEnglish_.text) {
        std::string TextInput2 = pomfi::Pad(lastEnglish_.input->Engine());
        lastEnglish_.text = pomfi::SpeakEnglish(TextInput2);
    }
    return *lastEnglish_.text;
}

namespace {

// The text of a document, and the lines it is in.
qsizetype Units(const QPlainTextEdit& box) { return box.document()->characterCount(); }
qsizetype Lines(const QPlainTextEdit& box) { return box.document()->blockCount(); }

}  // namespace

// A long input is read a line at a time and goes to the engine a piece at a
// time; the output box gets the engine's output as it comes, so that no copy
// of either text is made whole. The input read is kept for the last result.
// Either translation has at most three characters for each of the input's,
// in as many lines, so the memory is known beforehand.
void Form1::Translate(LastResult& last, const LastResult& other,
                      void (*show)(const QTextDocument&, QPlainTextEdit&, KeptInput*),
                      UntranslatableMarks::Direction direction) {
    const qsizetype units = Units(*Text1);
    const bool sameInput = other.inputEdit == inputEdits_;
    RunCommand(*this, units + Units(*Text2), [&] {
        RequireMemory(DocumentBytes(3 * units, Lines(*Text1)) + (sameInput ? 0 : 3 * static_cast<std::size_t>(units)));
        last = {};  // the input kept from before goes first, so that its memory serves this one
        if (sameInput) {
            last.input = other.input;
            show(*Text1->document(), *Text2, nullptr);
        } else {
            // Kept as it is read: a command stopped halfway leaves the field
            // with the input it got to.
            auto input = std::make_shared<KeptInput>();
            last.input = input;
            show(*Text1->document(), *Text2, input.get());
        }
        last.inputEdit = inputEdits_;  // the whole input: another command may share it
        marks_->Show(direction);
    });
}

// The output box gets UnPad(SpeakPomfi(input)) straight away, in one engine
// pass, rather than the raw code text first and the Un-Padded text after it,
// which would lay the box out twice.
void Form1::Command1_Click() {
    Translate(lastPomfi_, lastEnglish_, &ShowPomfi, UntranslatableMarks::Direction::ToPomfi);
}

// The engine pads the input as it reads it and the output box gets
// FoldLineBreaks(SpeakEnglish(Pad(input))) in one pass. The input box itself
// is only read, so its text, cursor, selection, scroll position and undo
// history stay exactly as they were.
void Form1::Command2_Click() {
    Translate(lastEnglish_, lastPomfi_, &ShowEnglish, UntranslatableMarks::Direction::ToEnglish);
}

void Form1::Command3_Click() {
    const qsizetype units = Units(*Text2);
    RunCommand(*this, units, [&] {
        // The box's text, its clipboard copy and what the clipboard makes of it.
        RequireMemory(8 * static_cast<std::size_t>(units));
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(ClipboardText(Text2->document()->toRawText()));
    });
}

// The clipboard's text may be of any size: the busy cursor shows from the
// start. Running out of memory while taking it changes nothing yet.
void Form1::Command4_Click() {
    RunCommand(*this, std::max(Units(*Text1), kLargeUnits), [&] {
        QString text;
        try {
            text = QGuiApplication::clipboard()->text();
        } catch (const std::bad_alloc&) {
            throw NotEnoughMemory();
        }
        const qsizetype lines = 1 + text.count(QLatin1Char('\n')) + text.count(QLatin1Char('\r'));
        RequireMemory(DocumentBytes(text.size(), lines));
        ReplaceBoxText(*Text1, text);
    });
}

void Form1::Command5_Click() {
    RunCommand(*this, Units(*Text1) + Units(*Text2), [&] {
        // Undo keeps the removed text; taking it out takes a step for each line.
        RequireMemory(DocumentBytes(0, Lines(*Text1)));
        ReplaceBoxText(*Text1, QString());
        Text2->clear();
    });
}

void Form1::Command6_Click() {
    if (!help_) {
        help_ = new Form2();
        connect(help_, &Form2::closing, this, [this] { help_ = nullptr; });
        help_->move(geometry().center() - help_->rect().center());
    }
    help_->setWindowState(help_->windowState() & ~Qt::WindowMinimized);
    help_->show();
    help_->raise();
    help_->activateWindow();
}

// Un-Pad and Pad make at most three characters of each, as the translations do.
void Form1::Command7_Click() {
    const qsizetype units = Units(*Text2);
    RunCommand(*this, units, [&] {
        RequireMemory(DocumentBytes(3 * units, Lines(*Text2)) + 12 * static_cast<std::size_t>(units));
        ShowInBox(*Text2, pomfi::UnPad(ReadBox(*Text2)));
    });
}

void Form1::Command8_Click() {
    const qsizetype units = Units(*Text1);
    RunCommand(*this, units, [&] {
        RequireMemory(DocumentBytes(3 * units, Lines(*Text1)) + 12 * static_cast<std::size_t>(units));
        ReplaceBoxText(*Text1, BoxText(pomfi::Pad(ReadBox(*Text1))));
    });
}
