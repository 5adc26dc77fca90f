// The help window: layout, look, help text and its life beside the main window.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTextDocument>
#include <QtTest>
#include <memory>
#include <string>

#include "author.h"
#include "boxtext.h"
#include "form1.h"
#include "form2.h"
#include "pomfi.h"
#include "ui_test_support.h"

using namespace pomfi::ui;
using namespace std::string_literals;
using pomfi::ui::test::Child;
using pomfi::ui::test::ProcessDeletions;

namespace {

// The help box is the child named "Text1"; controls() checks the same name among the help window's
// direct children.
QPlainTextEdit* HelpBox(QWidget* help) { return Child<QPlainTextEdit>(help, "Text1"); }

// The help box's lines as the engine reads them, each without its CR LF.
QStringList HelpLines(QWidget* help) {
    // ReadBox returns the box's text with CR LF line ends, so splitting on "\r\n" gives one piece
    // per line plus an empty piece after the final CR LF; for example "a\r\nb\r\n" splits into
    // "a", "b", "".
    const QString text = QString::fromStdString(ReadBox(*HelpBox(help)));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // Only that trailing empty piece is dropped, so blank lines inside the text stay and line up
    // with the "" entries in helpText().
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace

// Each test gets a fresh, shown main window from init(), and cleanup() requires that no top-level
// window outlives it, so a leaked help window fails the test that leaked it.
class Form2Test : public QObject {
    Q_OBJECT

    std::unique_ptr<Form1> main;

    // "Command6" is the main window's help button; every help window in these tests is reached by
    // clicking it.
    QPushButton* helpButton() { return Child<QPushButton>(main.get(), "Command6"); }

    // Returns nullptr when the click produced no window or the window was never exposed; callers
    // check the result before using it.
    Form2* openHelp() {
        helpButton()->click();
        Form2* help = main->helpWindow();
        // Waiting for exposure lets later geometry, focus and visibility checks run on a window
        // that is really on screen.
        if (help && !QTest::qWaitForWindowExposed(help)) return nullptr;
        return help;
    }

private slots:
    void init() {
        main = std::make_unique<Form1>();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    }
    // The pending deletions are processed before the count, so a help window that is already
    // closed but not yet destroyed does not count as a survivor.
    void cleanup() {
        main.reset();
        ProcessDeletions();
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    }

    // ---------------------------------------------------------------- window

    void window() {
        Form2* help = openHelp();
        QVERIFY(help);
        QCOMPARE(help->objectName(), QStringLiteral("Form2"));
        QCOMPARE(help->windowTitle(),
                 QStringLiteral("Pomfi Says....Fppmfpmmmfmp mmmpffmpp ffmppffmf pmfppfppfpmpmffpppmfm mmmfmp?"));
        // A fixed 720 x 264 size with equal minimum and maximum, together with no maximize hint,
        // keeps the window from being resized.
        QCOMPARE(help->size(), QSize(720, 264));
        QCOMPARE(help->minimumSize(), help->maximumSize());
        const Qt::WindowFlags flags = help->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(help->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xFF));
        // The attribute is unset, so the help window sets no icon of its own.
        QVERIFY(!help->testAttribute(Qt::WA_SetWindowIcon));
        QVERIFY(help->geometry().intersects(main->geometry()));
    }

    // Rectangles are x, y, width and height in the help window's coordinates. Command1's right
    // edge is 630 + 78 = 708, the same as Text1's right edge, 168 + 540.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("Command1") << "Command1" << QRect(630, 224, 78, 29);
        QTest::newRow("Text1") << "Text1" << QRect(168, 14, 540, 204);
        QTest::newRow("Picture1") << "Picture1" << QRect(7, 63, 163, 200);
    }
    // The help window is built on its own here, with no main window, so its layout must not depend
    // on being opened from Form1.
    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        Form2 help;
        QWidget* w = Child(&help, qPrintable(name));
        QCOMPARE(w->parentWidget(), &help);
        QCOMPARE(w->geometry(), rect);
    }

    void closeButton() {
        Form2 help;
        auto* close = Child<QPushButton>(&help, "Command1");
        QCOMPARE(close->text(), QStringLiteral("Close"));
        QVERIFY(!close->isDefault());
        QVERIFY(!close->autoDefault());
        QCOMPARE(close->palette().color(QPalette::Button), QColor(0xFF, 0xFF, 0xFF));
        QCOMPARE(close->style()->name(), QStringLiteral("fusion"));
    }

    void helpBox() {
        Form2 help;
        QPlainTextEdit* box = HelpBox(&help);
        QCOMPARE(box->palette().color(QPalette::Base), QColor(0xE0, 0xE0, 0xE0));
        QCOMPARE(box->palette().color(QPalette::Text), QApplication::palette().color(QPalette::Text));
        QCOMPARE(QFontInfo(box->font()).family(), QStringLiteral("Liberation Mono"));
        QCOMPARE(box->font().pointSizeF(), 14.25);
        // The box stays editable; closeHidesAndKeepsEdits() types into it.
        QVERIFY(!box->isReadOnly());
        QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }

    void picture() {
        Form2 help;
        auto* picture = Child<QLabel>(&help, "Picture1");
        const QImage image = picture->pixmap().toImage();
        QCOMPARE(image.size(), QSize(163, 200));
        QVERIFY(!image.hasAlphaChannel());
        QCOMPARE(picture->frameShape(), QFrame::NoFrame);
        // The label is exactly as large as its 163 x 200 image. It spans x 7 to 170 and the box
        // starts at x 168, so columns 168 and 169 are shared, and the point (168, 120) lies in
        // that overlap.
        QCOMPARE(picture->size(), image.size());
        // The help box lies in front where the two overlap.
        QWidget* hit = help.childAt(168, 120);
        // The hit may be the box or one of its inner widgets, such as its viewport, so either
        // counts.
        QVERIFY(hit == HelpBox(&help) || HelpBox(&help)->isAncestorOf(hit));
    }

    // ---------------------------------------------------------------- help text

    void helpText() {
        const QString tab = QStringLiteral("\t");
        // There are 17 expected lines, blank ones included, and each ends in one CR LF, which
        // gives the 17 counted below. Index 11 is the example line read by
        // helpExampleTranslatesBothWays().
        const QStringList expected{
            "Pomfi can translate the following characters:",
            tab + "A-Z Upper Case",
            tab + "a-z Lower Case",
            tab + "0-9 ",
            tab + "and . , ? ! : ; + - _ = ( ) \\ / \" * @",
            "",
            "When translating Pomfi's Words from \"English\" to \"Pomfi\", you may notice some extra characters. "
            "This is because each letter Pomfi speaks is represented by 3 letters.",
            tab + "(For example, A = Mmm and a = mmm)",
            "",
            "When Decoding Pomfi's Speech from Web pages, he will do just fine, so long as you dont add any extra "
            "characters. If the code on the web page contains any characters that are not listed above, then you "
            "may have to remove these from the translation.",
            "",
            "(For example, if the web page wrote \"Fmpmfpmfffmm mfffmm pmfppfmmfmmmfmpmppmpm ppfppp "
            "pffppffmffmpmpp 42.\" Translated this reads \"This is located on route 42.\")",
            "",
            "Please email me if you find any problem this program, along with the string you tried to translate "
            "and the output you got from it.",
            "",
            tab + "Email: " + tab + QString::fromUtf8(kAuthorEmail),
            tab + "Web:" + tab + QString::fromUtf8(kAuthorWeb),
        };
        Form2 help;
        QCOMPARE(HelpLines(&help), expected);
        const std::string text = ReadBox(*HelpBox(&help));
        // find_last_not_of gives the index of the last character that is not CR or LF, so this
        // difference counts the trailing CR and LF characters. For "...x\r\n" of size n, the index
        // is n - 3 and n - (n - 3) - 1 = 2.
        QCOMPARE(text.size() - text.find_last_not_of("\r\n") - 1, 2u);  // one CR LF at the very end
        QCOMPARE(QString::fromStdString(text).count(QStringLiteral("\r\n")), 17);
        // The static text must equal what a new box reads back;
        // closeBoxDestroysAndHelpStartsAfresh() relies on this.
        QCOMPARE(Form2::HelpText(), text);
    }

    void addressesArePlaceholdersByDefault() {
        // Only the form of the two values is checked, not the values themselves.
        QVERIFY(QString::fromUtf8(kAuthorEmail).contains(QLatin1Char('@')));
        QVERIFY(!QString::fromUtf8(kAuthorWeb).isEmpty());
    }

    // Line 12's example agrees with the engine in both directions.
    void helpExampleTranslatesBothWays() {
        Form2 help;
        // value(11) yields an empty string when there are fewer than 12 lines, so a short text
        // fails the match and is printed instead of indexing out of range.
        const QString line = HelpLines(&help).value(11);
        const QRegularExpression quoted(QStringLiteral("wrote \"([^\"]*)\" Translated this reads \"([^\"]*)\""));
        const QRegularExpressionMatch match = quoted.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const std::string pomfiText = match.captured(1).toStdString();
        const std::string english = match.captured(2).toStdString();
        QCOMPARE(english, "This is located on route 42."s);
        // The check is exact in both directions: the Pomfi text must come out of the English
        // sentence character for character, and back again.
        QCOMPARE(pomfi::TranslateToPomfi(english), pomfiText);
        QCOMPARE(pomfi::TranslateToEnglish(pomfiText), english);
    }

    // ---------------------------------------------------------------- keyboard

    void focusStartsOnCloseAndTabsToTheBox() {
        Form2* help = openHelp();
        QVERIFY(help);
        // Focus checks need the help window active; focus must start on the Close button.
        QVERIFY(QTest::qWaitForWindowActive(help));
        QWidget* close = Child(help, "Command1");
        QCOMPARE(QApplication::focusWidget(), close);
        // Tab in the box must move focus back to Close rather than insert a tab, so the tab order
        // is a two-step cycle.
        QTest::keyClick(close, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), HelpBox(help));
        QTest::keyClick(HelpBox(help), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), close);
        QVERIFY(help->isVisible());
        // Space presses the focused Close button, which hides the window.
        QTest::keyClick(close, Qt::Key_Space);
        QVERIFY(!help->isVisible());
    }

    // ---------------------------------------------------------------- lifecycle

    void notCreatedBeforeTheFirstHelp() {
        // The help window is made only on the first help click; until then the main window is the
        // only top-level widget.
        QVERIFY(!main->helpWindow());
        QCOMPARE(QApplication::topLevelWidgets().size(), 1);
    }

    void helpTwiceShowsOneWindow() {
        Form2* first = openHelp();
        Form2* second = openHelp();
        // A second click shows the same object again, not a second window.
        QCOMPARE(second, first);
        QCOMPARE(QApplication::topLevelWidgets().size(), 2);
    }

    void closeHidesAndKeepsEdits() {
        Form2* help = openHelp();
        QVERIFY(help);
        QPlainTextEdit* box = HelpBox(help);
        // The cursor goes to the start so the typed text comes before the help text, as the
        // starts_with check expects.
        box->moveCursor(QTextCursor::Start);
        QTest::keyClicks(box, "Edited: ");
        Child<QPushButton>(help, "Command1")->click();
        QVERIFY(!help->isVisible());
        // Even after pending deletions are processed the hidden window still exists, and main
        // still points to it.
        ProcessDeletions();
        QCOMPARE(main->helpWindow(), help);
        QCOMPARE(openHelp(), help);
        QVERIFY(help->isVisible());
        QVERIFY(ReadBox(*HelpBox(help)).starts_with("Edited: Pomfi can translate"));
    }

    void closeBoxDestroysAndHelpStartsAfresh() {
        // QPointer turns null when the closed window is destroyed, which the check after
        // ProcessDeletions relies on.
        QPointer<Form2> help = openHelp();
        QVERIFY(help);
        QTest::keyClicks(HelpBox(help), "Edited");
        QVERIFY(help->close());
        ProcessDeletions();
        QVERIFY(!help);
        QVERIFY(!main->helpWindow());
        Form2* fresh = openHelp();
        QVERIFY(fresh);
        QCOMPARE(ReadBox(*HelpBox(fresh)), Form2::HelpText());
    }

    // Help right after the close box, before the closed window is gone, still
    // shows a window, and it is a new one.
    void helpRightAfterTheCloseBox() {
        QPointer<Form2> closing = openHelp();
        QVERIFY(closing->close());
        // The old window has not been deleted yet, but main must not hand it back: the new window
        // has to be a different object.
        QPointer<Form2> fresh = openHelp();
        QVERIFY(fresh);
        QVERIFY(fresh != closing);
        ProcessDeletions();
        QVERIFY(!closing);
        QVERIFY(fresh);
        QVERIFY(fresh->isVisible());
        // Once the old window is gone, main still tracks the new one.
        QCOMPARE(main->helpWindow(), fresh.data());
    }

    void closingTheMainWindowHidesHelp() {
        Form2* help = openHelp();
        QVERIFY(help);
        // Closing the main window hides the help window but keeps the same object.
        QVERIFY(main->close());
        QVERIFY(!help->isVisible());
        QCOMPARE(main->helpWindow(), help);
    }

    void helpEndsWithTheMainWindow() {
        QPointer<Form2> help = openHelp();
        QVERIFY(help);
        // Destroying the main window destroys the help window right away, with no deletion
        // processing in between.
        main.reset();
        QVERIFY(!help);
    }
};

// The moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(Form2Test)
#include "form2_test.moc"
