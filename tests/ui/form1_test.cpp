// The main window: layout, look, keyboard and every command's effect.
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <string>

#include "boxtext.h"
#include "form1.h"
#include "form2.h"
#include "pomfi.h"
#include "ui_test_support.h"

using namespace pomfi::ui;
using pomfi::ui::test::Units;
using namespace std::string_literals;

namespace {

// True when every channel of `a` lies within `tolerance` of `b`.
bool Near(QColor a, QColor b, int tolerance) {
    // Compares only the red, green and blue channels and ignores alpha; each bound is inclusive,
    // so (100,100,100) against (103,98,100) with tolerance 3 passes, while a difference of 4 in
    // any one channel fails.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

// A Qt Test fixture in which every private slot is a test, and each `_data` slot feeds rows to the
// slot of the same name; `init` and `cleanup` run around every row, so each row sees a freshly
// shown Form1 and no state carries over.
class Form1Test : public QObject {
    Q_OBJECT

    std::unique_ptr<Form1> form;

    // Finds a descendant by object name at any depth. A missing control stops the whole run with
    // `qFatal` rather than failing a single row, because every later check would dereference the
    // null pointer.
    template <typename T = QWidget>
    T* child(const char* name) {
        T* w = form->findChild<T*>(QLatin1String(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    // Text1 is the input box that the commands read, and Text2 is the read-only output box that
    // they write.
    QPlainTextEdit* text1() { return child<QPlainTextEdit>("Text1"); }
    QPlainTextEdit* text2() { return child<QPlainTextEdit>("Text2"); }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    // The system clipboard is shared by every row and outlives each Form1, so each test that reads
    // it first sets a known value.
    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }

    // The box's text as QPlainTextEdit's own line breaks hold it.
    static void setBox(QPlainTextEdit* box, const QString& text) { box->setPlainText(text); }

private slots:
    // Waiting until the window is active matters for the focus checks: `startState` and `tabOrder`
    // read `QApplication::focusWidget()`, which stays null until the window has focus.
    void init() {
        form = std::make_unique<Form1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    void cleanup() { form.reset(); }

    // ---------------------------------------------------------------- window

    void window() {
        QCOMPARE(form->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form->windowTitle(), QStringLiteral("The Pomfi Translator by Tobrek"));
        // The minimum, maximum and current sizes are all equal, so the window cannot be resized by
        // any means.
        QCOMPARE(form->size(), QSize(767, 325));
        QCOMPARE(form->minimumSize(), QSize(767, 325));
        QCOMPARE(form->maximumSize(), QSize(767, 325));
        // The window needs a minimize button and a close button, but no maximize button and no
        // always-on-top hint.
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(form->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
        // This attribute is set only when an icon was given to the window explicitly, rather than
        // inherited from the application.
        QVERIFY(form->testAttribute(Qt::WA_SetWindowIcon));
        // Every size a desktop asks for; at 32 x 32 the 16-colour icon itself.
        QList<QSize> sizes = form->windowIcon().availableSizes();
        // `availableSizes` gives no promised order, so the list is sorted by width before it is
        // compared; every entry is square, so width alone orders them.
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        QCOMPARE(sizes, (QList<QSize>{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
        // Both images are converted to one format, so the comparison is of pixels, not of storage
        // format such as an indexed colour table against ARGB.
        const auto argb = [](const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); };
        // A device pixel ratio of 1.0 asks for exactly the 32 x 32 entry, without scaling for a
        // high-DPI screen.
        QCOMPARE(argb(form->windowIcon().pixmap(QSize(32, 32), 1.0).toImage()),
                 argb(QImage(QStringLiteral(":/pomfi/icon-32.png"))));
    }

    void windowIconHasSixteenColours() {
        const QImage icon(QStringLiteral(":/pomfi/icon-32.png"));
        QCOMPARE(icon.size(), QSize(32, 32));
        // A colour count above zero means the PNG loaded as an indexed image with a colour table;
        // the table may hold at most 16 entries.
        QVERIFY(icon.colorCount() > 0 && icon.colorCount() <= 16);
    }

    void startsCentredOnTheScreen() {
        // The available geometry leaves out panels and taskbars, so "centred" means centred in the
        // usable area.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame = form->frameGeometry();
        // Allows 2 pixels of total offset for the rounding of odd sizes; on failure the message
        // prints the frame and screen sizes.
        QVERIFY2((frame.center() - screen.center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("window frame %1,%2 %3x%4 on %5x%6")
                                .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                                .arg(screen.width()).arg(screen.height())));
    }

    // The background picture is drawn unscaled from the client area's corner.
    void backgroundPicture() {
        // The picture is 820 x 326, larger than the 767 x 325 client area. Matching pixels at the
        // same coordinates therefore proves it is cropped from the top-left corner, not scaled.
        const QImage picture(QStringLiteral(":/pomfi/background.png"));
        QCOMPARE(picture.size(), QSize(820, 326));
        QVERIFY(!picture.hasAlphaChannel());
        // `grab` renders the form together with its visible children. Each sampled point lies
        // outside every visible control, and (766,324) is the last pixel of the client area.
        const QImage shown = form->grab().toImage();
        for (const QPoint p : {QPoint(0, 0), QPoint(60, 200), QPoint(700, 100), QPoint(766, 324)})
            QCOMPARE(shown.pixelColor(p), picture.pixelColor(p));
    }

    // ---------------------------------------------------------------- controls

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("rect");
        // Uses the control's name both as the row tag and as the first column.
        const auto row = [](const char* name, const char* kind, const char* caption, QRect rect) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind)
                                << QString::fromLatin1(caption) << rect;
        };
        // A text box's caption is its starting text: Text1 starts holding "Text1" and Text2 starts
        // empty.
        row("Text1", "QPlainTextEdit", "Text1", QRect(189, 70, 456, 92));
        row("Text2", "QPlainTextEdit", "", QRect(189, 196, 456, 92));
        // Each frame encloses its box: Frame1 spans x 175..658, y 42..168, and Text1 spans x
        // 189..644, y 70..161.
        row("Frame1", "QGroupBox", "Type Message Here", QRect(175, 42, 484, 127));
        row("Command1", "QPushButton", "Speak Pomfi", QRect(469, 7, 85, 36));
        row("Command2", "QPushButton", "Speak English", QRect(560, 7, 85, 36));
        row("Frame2", "QGroupBox", "Translation", QRect(175, 168, 484, 127));
        row("Command3", "QPushButton", "Copy", QRect(560, 175, 85, 22));
        row("Command4", "QPushButton", "Paste", QRect(469, 49, 85, 22));
        row("Command5", "QPushButton", "Clear", QRect(560, 49, 85, 22));
        row("Command6", "QPushButton", "Help", QRect(126, 7, 71, 15));
        row("Command7", "QPushButton", "Un-Pad", QRect(70, 273, 85, 22));
        row("Command8", "QPushButton", "Pad", QRect(70, 252, 85, 22));
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QRect, rect);
        // Looked up as a plain QWidget; the kind is then checked by class name, so a subclass of
        // the named class also passes.
        QWidget* w = child(qPrintable(name));
        QVERIFY(w->inherits(qPrintable(kind)));
        // Boxes and buttons are direct children of the form, not of the frames around them, so
        // which one shows on top depends on their order among siblings, as `stacking` checks.
        QCOMPARE(w->parentWidget(), form.get());
        QCOMPARE(w->geometry(), rect);
        // `toRawText` keeps Qt's paragraph separators, so the starting text must be exactly the
        // caption, with no trailing break.
        if (auto* box = qobject_cast<QPlainTextEdit*>(w)) QCOMPARE(box->document()->toRawText(), caption);
        if (auto* frame = qobject_cast<QGroupBox*>(w)) QCOMPARE(frame->title(), caption);
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            QCOMPARE(b->text(), caption);
            // No button is default or auto-default, so Return typed into a text box has no default
            // button to click, as `enterStartsANewLineAndClicksNothing` relies on.
            QVERIFY(!b->isDefault());
            QVERIFY(!b->autoDefault());
        }
    }

    void onlyTheTwoHiddenButtonsAreHidden() {
        // Looks only at direct children. `isVisible` is true only because `init` showed the form,
        // and any other direct child, including ones not listed in `controls`, must be visible
        // too.
        for (QWidget* w : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const bool hidden = w->objectName() == QLatin1String("Command7") ||
                                w->objectName() == QLatin1String("Command8");
            QCOMPARE(w->isVisible(), !hidden);
        }
    }

    // Frames lie behind their boxes, and buttons in front of both.
    void stacking_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("top");
        // Command1 covers rows 7..42, and y 42 is also Frame1's top edge, so this point tells the
        // button and the frame apart.
        QTest::newRow("Speak Pomfi over the top of Frame1") << QPoint(500, 42) << "Command1";
        QTest::newRow("Paste inside Frame1") << QPoint(500, 60) << "Command4";
        QTest::newRow("Text1 inside Frame1") << QPoint(300, 100) << "Text1";
        // x 180 lies inside Frame1 (which starts at 175) but left of Text1 (which starts at 189).
        QTest::newRow("Frame1 around Text1") << QPoint(180, 100) << "Frame1";
        // Command3 covers rows 175..196 and Text2 starts at row 196, so on this shared row the
        // button must be on top.
        QTest::newRow("Copy over the top of Text2") << QPoint(600, 196) << "Command3";
        QTest::newRow("Text2 inside Frame2") << QPoint(300, 250) << "Text2";
        // Frame2 spans x 175..658, y 168..294, while Text2 ends at x 644 and y 287, so the point
        // hits only the frame.
        QTest::newRow("Frame2 around Text2") << QPoint(650, 290) << "Frame2";
    }
    void stacking() {
        QFETCH(QPoint, point);
        QFETCH(QString, top);
        // `childAt` returns the deepest visible widget, for example a text box's viewport or
        // scroll bar, which is why ancestry is accepted below.
        QWidget* hit = form->childAt(point);
        QVERIFY(hit);
        QWidget* expected = child(qPrintable(top));
        QVERIFY2(hit == expected || expected->isAncestorOf(hit), qPrintable(hit->objectName()));
    }

    // ---------------------------------------------------------------- look

    void colours_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::addColumn<QColor>("colour");
        // The frame colour and the teal used for the small buttons are the same value under two
        // names.
        const QColor box(0x2D, 0x98, 0xA4), white(0xFF, 0xFF, 0xFF), frame(0x84, 0xD4, 0xDE),
            grey(0xE0, 0xE0, 0xE0), teal(0x84, 0xD4, 0xDE);
        QTest::newRow("Text1 face") << "Text1" << int(QPalette::Base) << box;
        QTest::newRow("Text1 text") << "Text1" << int(QPalette::Text) << white;
        QTest::newRow("Text2 face") << "Text2" << int(QPalette::Base) << box;
        QTest::newRow("Text2 text") << "Text2" << int(QPalette::Text) << white;
        QTest::newRow("Frame1") << "Frame1" << int(QPalette::Window) << frame;
        QTest::newRow("Frame2") << "Frame2" << int(QPalette::Window) << frame;
        // The Speak buttons and the two hidden buttons use grey; Copy, Paste, Clear and Help use
        // teal.
        for (const char* b : {"Command1", "Command2", "Command7", "Command8"})
            QTest::newRow(b) << b << int(QPalette::Button) << grey;
        for (const char* b : {"Command3", "Command4", "Command5", "Command6"})
            QTest::newRow(b) << b << int(QPalette::Button) << teal;
    }
    void colours() {
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(QColor, colour);
        QWidget* w = child(qPrintable(name));
        // Checking both the Active and Inactive groups keeps the colours whether or not the window
        // has focus; the Disabled group is not checked.
        for (auto group : {QPalette::Active, QPalette::Inactive})
            QCOMPARE(w->palette().color(group, QPalette::ColorRole(role)), colour);
    }

    // A raised button whose face shows its colour, in every window state.
    void buttonFacesArePainted_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("face");
        QTest::newRow("Speak Pomfi") << "Command1" << QColor(0xE0, 0xE0, 0xE0);
        QTest::newRow("Copy") << "Command3" << QColor(0x84, 0xD4, 0xDE);
        QTest::newRow("Help") << "Command6" << QColor(0x84, 0xD4, 0xDE);
    }
    void buttonFacesArePainted() {
        QFETCH(QString, name);
        QFETCH(QColor, face);
        QPushButton* b = button(qPrintable(name));
        // Only with Fusion and no style sheet is the palette's Button colour the one actually
        // painted, which makes the pixel checks below meaningful.
        QCOMPARE(b->style()->name(), QStringLiteral("fusion"));
        QVERIFY(b->styleSheet().isEmpty());
        QVERIFY(!b->isFlat());
        // Fusion shades the face lighter and a little paler than the colour,
        // keeping its hue; a grey face stays grey.
        const QImage shown = b->grab().toImage();
        // x 5 at half height lies inside the raised face near its left edge, clear of the centred
        // caption.
        const QColor middle = shown.pixelColor(5, shown.height() / 2);
        // `hsvHue` is -1 for achromatic colours, so the grey E0E0E0 takes this branch: all
        // channels of the sample must lie within 3 of its red channel.
        if (face.hsvHue() < 0) {
            QVERIFY2(Near(middle, QColor(middle.red(), middle.red(), middle.red()), 3), qPrintable(middle.name()));
        } else {
            // For 84D4DE the hue is about 186 and the saturation about 103, so the sample needs a
            // hue of 178..194 and a saturation of at least 51.
            QVERIFY2(qAbs(middle.hsvHue() - face.hsvHue()) <= 8, qPrintable(middle.name()));
            QVERIFY2(middle.hsvSaturation() >= face.hsvSaturation() / 2, qPrintable(middle.name()));
        }
        // The face may be lighter but never darker: for grey E0E0E0 the sample's value must be at
        // least 224, and for teal at least 222.
        QVERIFY2(middle.value() >= face.value(), qPrintable(middle.name()));
    }

    void boxes_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("Text1") << "Text1";
        QTest::newRow("Text2") << "Text2";
    }
    void boxes() {
        QFETCH(QString, name);
        auto* box = child<QPlainTextEdit>(qPrintable(name));
        // `QFontInfo` reports the family actually matched on this system, whereas `font()` reports
        // the family that was requested.
        const QFontInfo font(box->font());
        QCOMPARE(font.family(), QStringLiteral("Liberation Mono"));  // what Courier New resolves to
        QCOMPARE(box->font().pointSizeF(), 12.0);
        QVERIFY(!font.bold());
        QVERIFY(!font.italic());
        // With the vertical bar always on, it shows even when the text fits in the box, as the
        // visibility check below confirms.
        QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(box->verticalScrollBar()->isVisible());
    }

    void captionFontsResolve() {
        // Frame captions and both sizes of button are checked for the family the system actually
        // resolves.
        for (const char* name : {"Frame1", "Command1", "Command6"})
            QCOMPARE(QFontInfo(child(name)->font()).family(), QStringLiteral("Liberation Sans"));
    }

    // ---------------------------------------------------------------- keyboard

    void startState() {
        // Focus starts in Text1; nothing has been translated yet, and no help window exists until
        // Help is first clicked.
        QCOMPARE(QApplication::focusWidget(), text1());
        // `ReadBox` returns the box's text as a std::string; the later rows show that it writes
        // each line break as CR LF.
        QCOMPARE(ReadBox(*text1()), "Text1"s);
        QCOMPARE(ReadBox(*text2()), ""s);
        QCOMPARE(form->lastPomfi(), ""s);
        QCOMPARE(form->lastEnglish(), ""s);
        QVERIFY(!form->helpWindow());
        QVERIFY(!text1()->isReadOnly());
        QVERIFY(text2()->isReadOnly());
    }

    void tabOrder_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("order");
        // Starting from Text1, Tab visits Text2, the six visible buttons and then Text1 again. The
        // hidden Command7 and Command8 never take focus, and the ninth entry shows the cycle
        // wraps.
        const QStringList forward{"Text2", "Command1", "Command2", "Command3", "Command4", "Command5", "Command6",
                                  "Text1", "Text2"};
        QStringList backward{"Command6", "Command5", "Command4", "Command3", "Command2", "Command1", "Text2",
                             "Text1", "Command6"};
        QTest::newRow("Tab") << int(Qt::Key_Tab) << forward;
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << backward;
    }
    void tabOrder() {
        QFETCH(int, key);
        QFETCH(QStringList, order);
        for (const QString& next : order) {
            // Backtab is sent together with Shift, as a real Shift+Tab keystroke arrives.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                            key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            QCOMPARE(QApplication::focusWidget()->objectName(), next);
        }
        // Passes only if the boxes let Tab move focus; a QPlainTextEdit would otherwise insert a
        // tab character.
        QCOMPARE(ReadBox(*text1()), "Text1"s);  // Tab moved the focus, it typed nothing
    }

    void enterStartsANewLineAndClicksNothing_data() {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Enter") << int(Qt::NoModifier);
        QTest::newRow("Shift+Enter") << int(Qt::ShiftModifier);
    }
    void enterStartsANewLineAndClicksNothing() {
        QFETCH(int, modifiers);
        // QSignalSpy cannot be copied, so each spy is held by a shared pointer to fit in the list.
        // Every push button is spied on, the hidden ones included.
        QList<std::shared_ptr<QSignalSpy>> spies;
        for (QPushButton* b : form->findChildren<QPushButton*>())
            spies.append(std::make_shared<QSignalSpy>(b, &QPushButton::clicked));
        // Moves the cursor to the end, so the break falls after "Text1" rather than before it.
        text1()->moveCursor(QTextCursor::End);
        QTest::keyClick(text1(), Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        QTest::keyClicks(text1(), "x");
        QCOMPARE(ReadBox(*text1()), "Text1\r\nx"s);
        // Two blocks even for Shift+Enter, so Shift+Enter must start a new paragraph rather than
        // insert a line separator within one block.
        QCOMPARE(text1()->document()->blockCount(), 2);
        for (const auto& spy : spies) QCOMPARE(spy->count(), 0);
    }

    // Space and Return click the focused button; no button is a cancel button.
    void spaceAndReturnClickTheFocusedButton() {
        QPushButton* speak = button("Command1");
        speak->setFocus();
        // Escape neither runs a command nor closes the window.
        QTest::keyClick(speak, Qt::Key_Escape);
        QCOMPARE(ReadBox(*text2()), ""s);
        QVERIFY(form->isVisible());
        // Space clicks the focused Speak Pomfi button, which translates the starting text "Text1".
        QTest::keyClick(speak, Qt::Key_Space);
        QCOMPARE(ReadBox(*text2()), "Fmpmppfpffmp1"s);
        button("Command5")->setFocus();
        // Return clicks the focused Clear button, which empties the output box as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(ReadBox(*text2()), ""s);
    }

    // ---------------------------------------------------------------- Speak Pomfi

    void speakPomfi_data() {
        QTest::addColumn<QString>("input");  // as the box holds it, LF separating lines
        QTest::addColumn<std::string>("shown");
        QTest::addColumn<std::string>("raw");
        // `shown` is what Text2 holds, read through `ReadBox`, and `raw` is what `lastPomfi`
        // keeps. In `raw`, spaces and line breaks stay as the markers that
        // `unPadButtonUnPadsTheOutputBox` turns back into spaces and CR LF.
        QTest::newRow("the start text") << QStringLiteral("Text1") << "Fmpmppfpffmp1"s << "Fmpmppfpffmpxx1"s;
        QTest::newRow("route 42")
            << QStringLiteral("This is located on route 42.")
            << "Fmpmfpmfffmm mfffmm pmfppfmmfmmmfmpmppmpm ppfppp pffppffmffmpmpp 42."s
            << "Fmpmfpmfffmm^^^mfffmm^^^pmfppfmmfmmmfmpmppmpm^^^ppfppp^^^pffppffmffmpmpp^^^xx4xx2$$x"s;
        QTest::newRow("hello world") << QStringLiteral("Hello, World!") << "Mfpmpppmfpmfppf, Fppppfpffpmfmpm!"s
                                     << "Mfpmpppmfpmfppf00,^^^Fppppfpffpmfmpm00!"s;
        // Leading and trailing spaces are dropped both from the field and from the box.
        QTest::newRow("outer spaces trimmed") << QStringLiteral("  hi  ") << "mfpmff"s << "mfpmff"s;
        QTest::newRow("only spaces") << QStringLiteral("   ") << ""s << ""s;
        QTest::newRow("empty") << QString() << ""s << ""s;
        QTest::newRow("no code repeats the one before") << QStringLiteral("a#b") << "mmmmmmmmp"s
                                                        << "mmmmmmmmp"s;
        QTest::newRow("1.5") << QStringLiteral("1.5") << "1.5"s << "xx1$$xxx5"s;
        // An LF in the input box comes out as CR LF in the output box.
        QTest::newRow("line break") << QStringLiteral("a\nb") << "mmm\r\nmmp"s << "mmmx13x10mmp"s;
        QTest::newRow("line breaks at the ends") << QStringLiteral("\na\n") << "\r\nmmm\r\n"s
                                                 << "x13x10mmmx13x10"s;
        QTest::newRow("tab") << QStringLiteral("a\tb") << "mmm\tmmp"s << "mmm>>>mmp"s;
        // `Units` builds the input from the listed code units. Each of these rows gives the same
        // result as "a#b": the odd character produces nothing.
        QTest::newRow("no-break space has no code") << Units({'a', 0x00A0, 'b'}) << "mmmmmmmmp"s << "mmmmmmmmp"s;
        QTest::newRow("line separator has no code") << Units({'a', 0x2028, 'b'}) << "mmmmmmmmp"s << "mmmmmmmmp"s;
        QTest::newRow("lone surrogate is one character without code")
            << Units({'a', 0xD800, 'b'}) << "mmmmmmmmp"s << "mmmmmmmmp"s;
        QTest::newRow("emoji is one character without code") << QStringLiteral("a\U0001F600b") << "mmmmmmmmp"s
                                                               << "mmmmmmmmp"s;
        QTest::newRow("Pomfi text again") << QStringLiteral("mpp") << "ppmpfmpfm"s << "ppmpfmpfm"s;
    }
    // Besides the translation, this checks that `lastEnglish` stays empty and that the input box
    // is not rewritten. An unchanged revision shows that even setting the same text again did not
    // happen.
    void speakPomfi() {
        QFETCH(QString, input);
        QFETCH(std::string, shown);
        QFETCH(std::string, raw);
        setBox(text1(), input);
        const QString before = text1()->document()->toRawText();
        const int revision = text1()->document()->revision();
        button("Command1")->click();
        QCOMPARE(ReadBox(*text2()), shown);
        QCOMPARE(form->lastPomfi(), raw);
        QCOMPARE(form->lastEnglish(), ""s);
        QCOMPARE(text1()->document()->toRawText(), before);
        QCOMPARE(text1()->document()->revision(), revision);
    }

    // ---------------------------------------------------------------- Speak English

    void speakEnglish_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<std::string>("shown");
        QTest::addColumn<std::string>("raw");
        QTest::newRow("the start text has no codes") << QStringLiteral("Text1") << ""s << ""s;
        QTest::newRow("route 42") << QStringLiteral("Fmpmfpmfffmm mfffmm pmfppfmmfmmmfmpmppmpm ppfppp "
                                                    "pffppffmffmpmpp 42.")
                                  << "This is located on route 42."s << "This is located on route 42."s;
        // These three rows give the same letter in either case: "Mmm" and "MMM" both give "A",
        // while "mMM" gives "a".
        QTest::newRow("Mmm") << QStringLiteral("Mmm") << "A"s << "A"s;
        QTest::newRow("MMM") << QStringLiteral("MMM") << "A"s << "A"s;
        QTest::newRow("mMM") << QStringLiteral("mMM") << "a"s << "a"s;
        QTest::newRow("1.5") << QStringLiteral("1.5") << "1.5"s << "1.5"s;
        QTest::newRow("short last group repeats") << QStringLiteral("mmmmm") << "aa"s << "aa"s;
        // As with Speak Pomfi, the field keeps the break as a marker, while the box shows CR LF.
        QTest::newRow("line break") << QStringLiteral("mpp\nmmm") << "e\r\na"s << "ex13x10a"s;
        QTest::newRow("empty") << QString() << ""s << ""s;
        QTest::newRow("no-break space is no space") << Units({'m', 'm', 'm', 0x00A0, 'm', 'm', 'p'}) << "aaa"s
                                                    << "aaa"s;
        QTest::newRow("lone surrogate is one character")
            << Units({'m', 'm', 'm', 0xDC00, 'm', 'm', 'p'}) << "aaa"s << "aaa"s;
    }
    // Mirrors `speakPomfi` for Command2. The revision and the cursor are checked in the next test.
    void speakEnglish() {
        QFETCH(QString, input);
        QFETCH(std::string, shown);
        QFETCH(std::string, raw);
        setBox(text1(), input);
        const QString before = text1()->document()->toRawText();
        button("Command2")->click();
        QCOMPARE(ReadBox(*text2()), shown);
        QCOMPARE(form->lastEnglish(), raw);
        QCOMPARE(form->lastPomfi(), ""s);
        QCOMPARE(text1()->document()->toRawText(), before);
    }

    // Text, cursor, selection, scroll position and undo history all stay.
    void speakEnglishLeavesTheInputBoxWhole() {
        QPlainTextEdit* box = text1();
        QString lines;
        // Forty lines make the box scroll, so a nonzero scroll position can be restored or lost.
        for (int i = 0; i < 40; ++i) lines += QStringLiteral("Mmm mmp, 1.5 (line %1)\n").arg(i);
        box->setPlainText(lines);
        box->moveCursor(QTextCursor::End);
        // Typed rather than set, so that these edits land on the undo stack.
        QTest::keyClicks(box, "Fmp");
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, "mpp");
        QTextCursor selection(box->document());
        // The anchor is at 120 and the position at 85, a backwards selection, so a restore that
        // swapped the two would be caught.
        selection.setPosition(120);
        selection.setPosition(85, QTextCursor::KeepAnchor);
        box->setTextCursor(selection);
        // Half of the maximum keeps the position off both ends, and the check after it makes sure
        // the box really scrolled.
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum() / 2);
        QVERIFY(box->verticalScrollBar()->value() > 0);

        const QString text = box->document()->toRawText();
        const int anchor = box->textCursor().anchor(), position = box->textCursor().position();
        const int scroll = box->verticalScrollBar()->value();
        const int undoSteps = box->document()->availableUndoSteps();
        const int revision = box->document()->revision();
        const bool modified = box->document()->isModified();

        button("Command2")->click();
        // The expected output comes from the translation library applied to the box text after
        // `EngineText` converts it, not from a fixed string.
        QCOMPARE(ReadBox(*text2()), pomfi::TranslateToEnglish(EngineText(text)));

        QCOMPARE(box->document()->toRawText(), text);
        QCOMPARE(box->textCursor().anchor(), anchor);
        QCOMPARE(box->textCursor().position(), position);
        QCOMPARE(box->verticalScrollBar()->value(), scroll);
        // Unchanged undo steps and revision, together with no redo steps, show that the command
        // did not edit the text and then restore it, which would add an undo step.
        QCOMPARE(box->document()->availableUndoSteps(), undoSteps);
        QCOMPARE(box->document()->revision(), revision);
        QCOMPARE(box->document()->isModified(), modified);
        QCOMPARE(box->document()->availableRedoSteps(), 0);
        // Undo walks back through the typing alone, to the text the box was given.
        while (box->document()->isUndoAvailable()) box->undo();
        QCOMPARE(box->document()->toRawText(), QString(lines).replace(QLatin1Char('\n'), QChar(0x2029)));
    }

    // ---------------------------------------------------------------- Copy

    void copy_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one line") << QStringLiteral("Hi 2!") << QStringLiteral("Mfpmff 2!");
        QTest::newRow("line breaks become LF") << QStringLiteral("a\n\nb\n")
                                               << QStringLiteral("mmm\n\nmmp\n");
        // "#" translates to nothing, and copying an empty output must clear "held before" rather
        // than leave it on the clipboard.
        QTest::newRow("empty output empties the clipboard") << QStringLiteral("#") << QString();
    }
    void copy() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // Seeds the clipboard, so a Copy that wrote nothing would fail the comparison.
        clipboard()->setText(QStringLiteral("held before"));
        setBox(text1(), input);
        button("Command1")->click();
        button("Command3")->click();
        // Unlike `ReadBox`, the clipboard receives LF line breaks.
        QCOMPARE(clipboard()->text(), expected);
        // `toPlainText` turns block breaks back into LF, so it compares directly with the input
        // that was set.
        QCOMPARE(text1()->toPlainText(), input);
    }

    void copyOfEmptyOutputThenPasteGivesEmptyText() {
        clipboard()->setText(QStringLiteral("held before"));
        // Copying the empty output clears the clipboard, so the Paste that follows gives an empty
        // input box rather than "held before".
        button("Command3")->click();  // the output box is empty at start
        button("Command4")->click();
        QCOMPARE(ReadBox(*text1()), ""s);
    }

    // ---------------------------------------------------------------- Paste

    void paste_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<std::string>("input");
        // LF, CR LF and a lone CR each become exactly one break in the box, which `ReadBox` reads
        // as CR LF.
        QTest::newRow("LF") << QStringLiteral("mpp\nmmm") << "mpp\r\nmmm"s;
        QTest::newRow("CR LF") << QStringLiteral("mpp\r\nmmm") << "mpp\r\nmmm"s;
        QTest::newRow("CR") << QStringLiteral("mpp\rmmm") << "mpp\r\nmmm"s;
        QTest::newRow("trailing line break") << QStringLiteral("mpp\r\n") << "mpp\r\n"s;
        // The no-break space comes back as the two bytes C2 A0, so `ReadBox` returns UTF-8.
        QTest::newRow("tab and no-break space") << Units({'\t', 'a', 0x00A0}) << "\ta\xC2\xA0"s;
        // The `s` literal keeps the embedded NUL, making the expected string two bytes long: "a"
        // followed by a zero byte.
        QTest::newRow("lone surrogate") << Units({'a', 0xDC00}) << "a\0"s;
    }
    void paste() {
        QFETCH(QString, held);
        QFETCH(std::string, input);
        clipboard()->setText(held);
        button("Command4")->click();
        QCOMPARE(ReadBox(*text1()), input);
        // Paste only reads the clipboard and leaves it unchanged.
        QCOMPARE(clipboard()->text(), held);
    }

    void pasteThenSpeak_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("command");
        QTest::addColumn<std::string>("output");
        // Pasted text goes through the same Speak commands, so breaks of any style come out as CR
        // LF.
        QTest::newRow("Pomfi text with CR LF to English")
            << QStringLiteral("Fmpmfpmfffmm\r\nmfffmm") << "Command2" << "This\r\nis"s;
        QTest::newRow("Pomfi text with a lone CR to English") << QStringLiteral("mpp\rmmm") << "Command2"
                                                              << "e\r\na"s;
        QTest::newRow("lone surrogate to Pomfi") << Units({'a', 0xD800, 'b'}) << "Command1" << "mmmmmmmmp"s;
    }
    void pasteThenSpeak() {
        QFETCH(QString, held);
        QFETCH(QString, command);
        QFETCH(std::string, output);
        clipboard()->setText(held);
        button("Command4")->click();
        button(qPrintable(command))->click();
        QCOMPARE(ReadBox(*text2()), output);
    }

    void pasteWithoutTextEmptiesTheInputBox_data() {
        QTest::addColumn<bool>("image");
        QTest::newRow("empty clipboard") << false;
        QTest::newRow("clipboard with only a picture") << true;
    }
    void pasteWithoutTextEmptiesTheInputBox() {
        QFETCH(bool, image);
        // After `clear`, the clipboard offers no text; in the picture row, an image alone is
        // offered.
        clipboard()->clear();
        if (image) {
            // `setMimeData` takes ownership of the object, so it is not deleted here.
            auto* data = new QMimeData;
            data->setImageData(QImage(4, 4, QImage::Format_RGB32));
            clipboard()->setMimeData(data);
        }
        button("Command4")->click();
        QCOMPARE(ReadBox(*text1()), ""s);
        // Paste leaves the focus in the input box even when it found no text.
        QCOMPARE(QApplication::focusWidget(), text1());
    }

    void pasteAndClearAreOneUndoableEdit_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("Paste") << "Command4";
        QTest::newRow("Clear") << "Command5";
    }
    void pasteAndClearAreOneUndoableEdit() {
        QFETCH(QString, command);
        clipboard()->setText(QStringLiteral("x\ny"));
        // Typed keys give the box an undo history to return to.
        QTest::keyClicks(text1(), "ab");
        const QString typed = text1()->document()->toRawText();
        button(qPrintable(command))->click();
        // Makes sure the command really changed the text, so the undo below proves something.
        QVERIFY(text1()->document()->toRawText() != typed);
        // Focus is set back to the box so that the Ctrl+Z shortcut reaches it.
        text1()->setFocus();
        // A single undo must restore the typed text, so the whole replacement has to form one edit
        // block.
        QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text1()->document()->toRawText(), typed);
    }

    // ---------------------------------------------------------------- Clear

    void clearEmptiesBothBoxesAndKeepsTheFields() {
        setBox(text1(), QStringLiteral("Hi"));
        button("Command1")->click();
        setBox(text1(), QStringLiteral("Mmm"));
        button("Command2")->click();
        button("Command5")->click();
        QCOMPARE(ReadBox(*text1()), ""s);
        QCOMPARE(ReadBox(*text2()), ""s);
        // Clear empties both boxes but keeps both fields; "Hi" still gives "Mfpmff", the same
        // result as "hi" in `speakPomfi`.
        QCOMPARE(form->lastPomfi(), "Mfpmff"s);
        QCOMPARE(form->lastEnglish(), "A"s);
    }

    // Each field keeps the result of the text its own command read, whatever
    // happened to the input box between the two commands.
    void eachLastResultIsOfTheTextItsCommandRead_data() {
        QTest::addColumn<QString>("between");  // typed into the input box between the commands
        QTest::addColumn<bool>("undo");         // then undone
        QTest::newRow("nothing") << QString() << false;
        QTest::newRow("a letter typed") << QStringLiteral("p") << false;
        QTest::newRow("a letter typed and undone") << QStringLiteral("p") << true;
    }
    void eachLastResultIsOfTheTextItsCommandRead() {
        QFETCH(QString, between);
        QFETCH(bool, undo);
        // Both orders are run, Pomfi then English and English then Pomfi, within one form, so the
        // second pass starts with fields already set by the first.
        for (const bool pomfiFirst : {true, false}) {
            setBox(text1(), QStringLiteral("Mmm mfp"));
            button(pomfiFirst ? "Command1" : "Command2")->click();
            // Reads the input box after the first command, which that command leaves unchanged.
            std::string first = ReadBox(*text1());
            text1()->moveCursor(QTextCursor::End);
            QTest::keyClicks(text1(), between);
            if (undo) text1()->undo();
            button(pomfiFirst ? "Command2" : "Command1")->click();
            std::string second = ReadBox(*text1());
            // After the swap, `first` holds the text that Speak Pomfi read and `second` the text
            // that Speak English read.
            if (!pomfiFirst) std::swap(first, second);
            // The English field is expected to equal `SpeakEnglish` applied to the padded text, so
            // the Speak English command must pad its input before translating.
            std::string padded = pomfi::Pad(second);
            QCOMPARE(form->lastPomfi(), pomfi::SpeakPomfi(first));
            QCOMPARE(form->lastEnglish(), pomfi::SpeakEnglish(padded));
        }
    }

    // ---------------------------------------------------------------- Text2

    void typingIntoTheOutputBoxChangesNothing() {
        button("Command1")->click();
        QPlainTextEdit* box = text2();
        clipboard()->setText(QStringLiteral("pasted"));
        box->setFocus();
        QCOMPARE(QApplication::focusWidget(), box);
        // Typing, deleting, Return, paste and cut must all leave the read-only box as it was.
        QTest::keyClicks(box, "abc");
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(ReadBox(*box), "Fmpmppfpffmp1"s);
        // Ctrl+X in the read-only box neither cuts text nor touches the clipboard.
        QCOMPARE(clipboard()->text(), QStringLiteral("pasted"));
    }

    void theOutputBoxSelectsWithTheKeyboard() {
        button("Command1")->click();
        QPlainTextEdit* box = text2();
        box->setFocus();
        // Passes only if the read-only box allows selection with the keyboard; Ctrl+Home then
        // Shift+End then selects the whole one-line output.
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(box->textCursor().selectedText(), QStringLiteral("Fmpmppfpffmp1"));
    }

    // ---------------------------------------------------------------- hidden buttons

    void unPadButtonUnPadsTheOutputBox() {
        // Calling `click()` works on a hidden button, so the test needs no way to show it first.
        text2()->setPlainText(QStringLiteral("mmm^^^mmpx13x10xx4"));
        button("Command7")->click();
        // The expected string shows the markers replaced: `^^^` by a space, `x13x10` by CR LF, and
        // `xx4` by 4.
        QCOMPARE(ReadBox(*text2()), "mmm mmp\r\n4"s);
    }

    void padButtonPadsTheInputBox() {
        setBox(text1(), QStringLiteral("a b\n1"));
        // Pad rewrites the input box in place, unlike Un-Pad, which works on the output box.
        button("Command8")->click();
        QCOMPARE(ReadBox(*text1()), "a^^^bx13x10xx1"s);
    }

    // ---------------------------------------------------------------- Help and closing

    void helpShowsOneWindowWithoutOwner() {
        // The help window is created on the first click; `startState` shows that none exists
        // before it.
        button("Command6")->click();
        Form2* help = form->helpWindow();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        // With no parent widget, the help window is its own top-level window rather than a child
        // of the form.
        QCOMPARE(help->parentWidget(), nullptr);
        QCOMPARE(help->windowModality(), Qt::NonModal);
        button("Command6")->click();
        // A second click reuses the same window, and the count of top-level windows below confirms
        // that no second one exists.
        QCOMPARE(form->helpWindow(), help);
        int helpWindows = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) helpWindows += qobject_cast<Form2*>(w) != nullptr;
        QCOMPARE(helpWindows, 1);
        // The main window stays usable beside it.
        QVERIFY(!QApplication::activeModalWidget());
        button("Command5")->click();
        QCOMPARE(ReadBox(*text1()), ""s);
    }

    void closingEndsTheProgramAndHidesHelp_data() {
        QTest::addColumn<bool>("helpOpen");
        QTest::newRow("help window open") << true;
        QTest::newRow("help window never opened") << false;
    }
    void closingEndsTheProgramAndHidesHelp() {
        QFETCH(bool, helpOpen);
        if (helpOpen) button("Command6")->click();
        // The spy is attached before `close` so that it catches the signal.
        QSignalSpy closed(form.get(), &Form1::closed);
        // `close` returns true only if the close was accepted.
        QVERIFY(form->close());
        QCOMPARE(closed.count(), 1);
        QVERIFY(!form->isVisible());
        if (helpOpen) {
            // Closing hides the help window but keeps it, so the pointer is still set; if help was
            // never opened, closing does not create it.
            QVERIFY(form->helpWindow());
            QVERIFY(!form->helpWindow()->isVisible());
        } else {
            QVERIFY(!form->helpWindow());
        }
    }
};

// Builds the application object and runs every private slot in turn; the .moc include that follows
// is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"
