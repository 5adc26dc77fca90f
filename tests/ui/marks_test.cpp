// The marks on the input box for what a translation could not carry over:
// where they are after each command, what their tooltips say, what the box
// keeps, when they go, and how a large text is marked.
#include <QAccessible>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>
#include <memory>
#include <set>

#include "form1.h"
#include "marks.h"
#include "ui_test_support.h"

using pomfi::ui::UntranslatableMarks;
using pomfi::ui::test::Units;

using Positions = std::set<int>;
Q_DECLARE_METATYPE(Positions)

class MarksTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Form1> form;

    QPlainTextEdit* text1() { return form->findChild<QPlainTextEdit*>(QStringLiteral("Text1")); }
    QPushButton* button(const char* name) { return form->findChild<QPushButton*>(QLatin1String(name)); }
    UntranslatableMarks* marks() { return form->findChild<UntranslatableMarks*>(QStringLiteral("marks")); }

    // The document positions under a mark, as the box draws them.
    Positions marked() {
        Positions p;
        for (const QTextEdit::ExtraSelection& s : text1()->extraSelections())
            for (int k = s.cursor.selectionStart(); k < s.cursor.selectionEnd(); ++k) p.insert(k);
        return p;
    }

    // Text typed into the box, so that it has an undo history.
    void type(const QString& text) {
        text1()->clear();
        text1()->setFocus();
        QTest::keyClicks(text1(), text);
    }

private slots:
    void init() {
        form = std::make_unique<Form1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(marks());
    }
    void cleanup() { form.reset(); }

    void marksAfterEachCommand_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("input");
        QTest::addColumn<Positions>("expected");
        QTest::addColumn<int>("hover");
        QTest::addColumn<QString>("tip");
        const QString pomfi = QStringLiteral("Command1"), english = QStringLiteral("Command2");
        QTest::newRow("pomfi_hash_repeats") << pomfi << QStringLiteral("a#b") << Positions{1} << 1
                                            << QStringLiteral("'#' (U+0023) has no Pomfi code; it repeats the code before it");
        QTest::newRow("pomfi_accent_euro_emoji")
            << pomfi << QStringLiteral("Café 5 € 😀.") << Positions{3, 7, 9, 10} << 9
            << QStringLiteral("'😀' (U+1F600) has no Pomfi code; it repeats the code before it");
        QTest::newRow("pomfi_lone_surrogate") << pomfi << Units({u'a', 0xD800, u'b'}) << Positions{1} << 1
                                              << QStringLiteral("U+D800 has no Pomfi code; it repeats the code before it");
        QTest::newRow("pomfi_second_line") << pomfi << QStringLiteral("ab\n<c>") << Positions{3, 5} << 5
                                           << QStringLiteral("'>' (U+003E) has no Pomfi code; it repeats the code before it");
        QTest::newRow("pomfi_clean") << pomfi << QStringLiteral("Hello, World!\nThis is located on route 42.") << Positions{} << 0
                                     << QString();
        QTest::newRow("english_hash_shifts") << english << QStringLiteral("mmm#mmp") << Positions{3} << 3
                                             << QStringLiteral("'#' is not Pomfi text; remove it and translate again");
        QTest::newRow("english_run_of_four") << english << QStringLiteral("mmm mmpp 1") << Positions{4, 5, 6, 7} << 6
                                             << QStringLiteral("4 letters: Pomfi letters come in threes");
        QTest::newRow("english_letters_of_english") << english << QStringLiteral("Mmm Text") << Positions{4, 5, 6, 7} << 5
                                                    << QStringLiteral("'e' is not Pomfi text; remove it and translate again");
        QTest::newRow("english_clean") << english << QStringLiteral("Mfpmpppmfpmfppf, Fppppfpffpmfmpm!\nMfpmff 2!")
                                       << Positions{} << 0 << QString();
    }

    // Marks where the command could not translate, each with its tooltip;
    // the box's text, undo history, modified state, cursor and selection
    // stay as they were.
    void marksAfterEachCommand() {
        QFETCH(QString, command);
        QFETCH(QString, input);
        QFETCH(Positions, expected);
        QFETCH(int, hover);
        QFETCH(QString, tip);
        text1()->setPlainText(input);
        text1()->moveCursor(QTextCursor::End);
        QTest::keyClicks(text1(), QStringLiteral(" "));  // an edit to undo
        QTextCursor cursor = text1()->textCursor();
        cursor.setPosition(1);
        cursor.setPosition(2, QTextCursor::KeepAnchor);
        text1()->setTextCursor(cursor);
        const QString before = text1()->document()->toRawText();
        const int undoSteps = text1()->document()->availableUndoSteps();
        const bool modified = text1()->document()->isModified();

        button(command.toLatin1().constData())->click();

        QCOMPARE(marked(), expected);
        QCOMPARE(marks()->toolTipAt(hover), tip);
        QCOMPARE(text1()->document()->toRawText(), before);
        QCOMPARE(text1()->document()->availableUndoSteps(), undoSteps);
        QCOMPARE(text1()->document()->isModified(), modified);
        QCOMPARE(text1()->textCursor().anchor(), 1);
        QCOMPARE(text1()->textCursor().position(), 2);
        text1()->undo();
        QCOMPARE(text1()->toPlainText(), input);
    }

    // Hovering a mark shows its tooltip; hovering elsewhere shows none.
    void hoveringAMarkShowsItsTooltip() {
        text1()->setPlainText(QStringLiteral("ab#cd"));
        button("Command1")->click();
        QWidget* viewport = text1()->viewport();
        QTextCursor at(text1()->document());
        at.setPosition(2);
        const QRect hash = text1()->cursorRect(at);
        const QPoint over(hash.left() + 3, hash.center().y());
        QHelpEvent onMark(QEvent::ToolTip, over, viewport->mapToGlobal(over));
        QApplication::sendEvent(viewport, &onMark);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("'#' (U+0023) has no Pomfi code; it repeats the code before it"));
        QCOMPARE(marks()->toolTipAt(0), QString());
        QCOMPARE(marks()->toolTipAt(3), QString());
    }

    // The marks go as soon as the text changes, whatever changes it.
    void marksGoWhenTheTextChanges_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("typing") << QStringLiteral("typing");
        QTest::newRow("undo") << QStringLiteral("undo");
        QTest::newRow("clear") << QStringLiteral("clear");
    }
    void marksGoWhenTheTextChanges() {
        QFETCH(QString, how);
        type(QStringLiteral("a#b"));
        button("Command1")->click();
        QCOMPARE(marked(), Positions{1});
        QTRY_COMPARE(marks()->count(), 1u);
        if (how == QLatin1String("typing")) QTest::keyClicks(text1(), QStringLiteral("c"));
        if (how == QLatin1String("undo")) text1()->undo();
        if (how == QLatin1String("clear")) button("Command5")->click();
        QCOMPARE(marked(), Positions{});
        QCOMPARE(marks()->toolTipAt(1), QString());
        QCOMPARE(marks()->count(), 0u);
    }

    // A new font changes the layout but not the text: the marks stay.
    void marksStayWhenOnlyTheFontChanges() {
        text1()->setPlainText(QStringLiteral("a#b\nc#d"));
        button("Command1")->click();
        QCOMPARE(marked(), (Positions{1, 5}));
        QFont font = text1()->font();
        font.setPointSize(font.pointSize() + 4);
        text1()->setFont(font);
        text1()->document()->setDefaultFont(font);
        QCOMPARE(marked(), (Positions{1, 5}));
        QCOMPARE(marks()->toolTipAt(5), QStringLiteral("'#' (U+0023) has no Pomfi code; it repeats the code before it"));
    }

    // The next command's marks replace the last one's.
    void theNextCommandReplacesTheMarks() {
        text1()->setPlainText(QStringLiteral("mmm#é"));
        button("Command1")->click();
        QCOMPARE(marked(), (Positions{3, 4}));
        button("Command2")->click();
        QCOMPARE(marked(), (Positions{3, 4}));
        QCOMPARE(marks()->toolTipAt(4), QStringLiteral("'é' is not Pomfi text; remove it and translate again"));
        text1()->setPlainText(QStringLiteral("mmm"));
        button("Command2")->click();
        QCOMPARE(marked(), Positions{});
    }

    // A screen reader learns of the marks from the box's description, which
    // holds the summary while they are shown and is announced when it changes.
    void theDescriptionTellsOfTheMarks() {
        text1()->setAccessibleDescription(QStringLiteral("Your text"));
        text1()->setPlainText(QStringLiteral("ok\nnot ok: #"));
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(text1());
        QVERIFY(box);
        button("Command1")->click();
        QTRY_COMPARE(box->text(QAccessible::Description),
                     QStringLiteral("Your text\n1 character has no code; it is '#' (U+0023) at line 2, column 9"));
        QTest::keyClicks(text1(), QStringLiteral("x"));
        QCOMPARE(box->text(QAccessible::Description), QStringLiteral("Your text"));
        text1()->setPlainText(QStringLiteral("Mmm #mm"));
        button("Command2")->click();
        QTRY_COMPARE(box->text(QAccessible::Description),
                 QStringLiteral("Your text\n1 character is not Pomfi text and 1 run of m/p/f letters does not come in threes; "
                                "the first is '#' (U+0023) at line 1, column 5"));
        // The whole text is counted a slice at a time: a first place past the
        // first slice is named as the box has it (the finder reads a lone
        // surrogate as U+FFFD).
        text1()->setPlainText((QString(99, u'a') + u'\n').repeated(11000) + QStringLiteral("ab") + QChar(0xD800) +
                              QStringLiteral("c😀"));
        button("Command1")->click();
        QTRY_COMPARE(box->text(QAccessible::Description),
                     QStringLiteral("Your text\n2 characters have no code; the first is U+D800 at line 11001, column 3"));
    }

    // A large text with a mark on every line is marked around what is in
    // view, and again where it scrolls to; the count is the whole text's.
    void aLargeTextIsMarkedWhereItIsSeen() {
        QString text;
        const int lines = 20000;
        for (int k = 0; k < lines; ++k) text += QStringLiteral("line %1 #\n").arg(k, 5, 10, QLatin1Char('0'));
        text1()->setPlainText(text);
        button("Command1")->click();
        QTRY_COMPARE(marks()->count(), static_cast<std::uint64_t>(lines));
        const Positions top = marked();
        QVERIFY(!top.empty());
        QVERIFY(top.size() < 1000);
        QVERIFY(top.count(11));  // the first line's "#"
        const int lineLength = 13;
        text1()->verticalScrollBar()->setValue(text1()->verticalScrollBar()->maximum());
        const Positions bottom = marked();
        QVERIFY(bottom.size() < 1000);
        QVERIFY(bottom.count((lines - 1) * lineLength + 11));  // the last line's
        QVERIFY(!bottom.count(11));
        QCOMPARE(text1()->document()->toRawText().size(), text.size());
    }

    // A run of letters that starts far above what is in view is judged whole.
    void aLongRunIsJudgedWhole() {
        const QString run(100000, QLatin1Char('m'));
        text1()->setPlainText(run + QStringLiteral("m 1"));  // 100001 letters
        QTextCursor end(text1()->document());
        end.movePosition(QTextCursor::End);
        text1()->setTextCursor(end);
        text1()->ensureCursorVisible();
        button("Command2")->click();
        QTRY_COMPARE(marks()->count(), 1u);
        QVERIFY(marked().count(100000));
        QCOMPARE(marks()->toolTipAt(100000), QStringLiteral("100001 letters: Pomfi letters come in threes"));
    }
};

QTEST_MAIN(MarksTest)
#include "marks_test.moc"
