// Keyboard and screen-reader access to both windows: shortcuts, Return and
// Escape, the focus ring, and what assistive technology is shown.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>
#include <memory>
#include <string>

#include "boxtext.h"
#include "form1.h"
#include "form2.h"
#include "ui_test_support.h"

using namespace pomfi::ui;
using namespace std::string_literals;
using pomfi::ui::test::Child;
using pomfi::ui::test::ProcessDeletions;

namespace {

// Relative luminance of an sRGB colour: each channel is linearised and then weighted, giving 0 for
// black and 1 for white.
double Luminance(QColor c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Contrast ratio from 1 (equal luminance) up to 21: black against white gives (1 + 0.05) / (0 +
// 0.05) = 21. focusRing asks for at least 3.
double Contrast(QColor a, QColor b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The screen image of `window`, the pixels of its child widgets included.
QImage Shot(QWidget* window) {
    // Lets pending focus and paint events run first, so the grab shows the state just set.
    QApplication::processEvents();
    return window->grab().toImage();
}

// The pixel positions of the band `width` pixels wide just outside `rect`, as
// one ray outward from each point of the rectangle's edge.
QList<QList<QPoint>> RaysAround(const QRect& rect, int width) {
    // Each pixel on the top and bottom edges gets a ray straight up or down, and each pixel on the
    // left and right edges a ray sideways. Corners get two rays and none goes diagonally. A 10 by
    // 4 rectangle with width 3 gives 2*10 + 2*4 = 28 rays of 3 points.
    QList<QList<QPoint>> rays;
    const auto ray = [&](QPoint from, QPoint step) {
        QList<QPoint> points;
        for (int i = 1; i <= width; ++i) points.append(from + step * i);
        rays.append(points);
    };
    for (int x = rect.left(); x <= rect.right(); ++x) {
        ray(QPoint(x, rect.top()), QPoint(0, -1));
        ray(QPoint(x, rect.bottom()), QPoint(0, 1));
    }
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        ray(QPoint(rect.left(), y), QPoint(-1, 0));
        ray(QPoint(rect.right(), y), QPoint(1, 0));
    }
    return rays;
}

// Every accessible interface below `root`, depth first.
QList<QAccessibleInterface*> Tree(QAccessibleInterface* root) {
    // Pre-order, so a child comes before its own descendants; a null child is skipped together
    // with its subtree.
    QList<QAccessibleInterface*> all;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (!child) continue;
        all.append(child);
        all.append(Tree(child));
    }
    return all;
}

QAccessibleInterface* Access(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }

}  // namespace

// init gives each test a fresh main window, shown and active. cleanup destroys it and runs
// deferred deletions, so no window from one test reaches the next.
class AccessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Form1> form;

    QPlainTextEdit* text1() { return Child<QPlainTextEdit>(form.get(), "Text1"); }
    QPlainTextEdit* text2() { return Child<QPlainTextEdit>(form.get(), "Text2"); }
    QPushButton* button(const char* name) { return Child<QPushButton>(form.get(), name); }

    // Opens help through the Help button. Returns null when no help window exists or when it does
    // not become active.
    Form2* openHelp() {
        button("Command6")->click();
        Form2* help = form->helpWindow();
        if (help && !QTest::qWaitForWindowActive(help)) return nullptr;
        return help;
    }

private slots:
    void init() {
        form = std::make_unique<Form1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    void cleanup() {
        form.reset();
        ProcessDeletions();
    }

    // ---------------------------------------------------------------- shortcuts

    // Each key runs its command wherever the focus is, and the focused box
    // does not take it: the input box gets no new line, no pasted text.
    void shortcuts_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("command");
        const auto row = [](const char* name, const char* focus, QKeySequence key, const char* command) {
            QTest::newRow(name) << QString::fromLatin1(focus) << key << QString::fromLatin1(command);
        };
        row("Ctrl+Return in the input box", "Text1", Qt::CTRL | Qt::Key_Return, "Command1");
        // Keypad Enter is Key_Enter with the keypad modifier, a different key from Return, so the
        // Speak commands are tried with both.
        const auto keypad = [](Qt::KeyboardModifiers modifiers) {
            return QKeySequence(QKeyCombination(modifiers | Qt::KeypadModifier, Qt::Key_Enter));
        };
        row("Ctrl+Enter in the output box", "Text2", keypad(Qt::ControlModifier), "Command1");
        row("Ctrl+Shift+Return in the input box", "Text1", Qt::CTRL | Qt::SHIFT | Qt::Key_Return, "Command2");
        row("Ctrl+Shift+Enter on Help", "Command6", keypad(Qt::ControlModifier | Qt::ShiftModifier), "Command2");
        row("Ctrl+Shift+C in the input box", "Text1", Qt::CTRL | Qt::SHIFT | Qt::Key_C, "Command3");
        row("Ctrl+Shift+C in the output box", "Text2", Qt::CTRL | Qt::SHIFT | Qt::Key_C, "Command3");
        row("Ctrl+Shift+V in the input box", "Text1", Qt::CTRL | Qt::SHIFT | Qt::Key_V, "Command4");
        row("Ctrl+Shift+Delete in the input box", "Text1", Qt::CTRL | Qt::SHIFT | Qt::Key_Delete, "Command5");
        row("Ctrl+Shift+Delete on Speak Pomfi", "Command1", Qt::CTRL | Qt::SHIFT | Qt::Key_Delete, "Command5");
        row("F1 in the input box", "Text1", Qt::Key_F1, "Command6");
        row("F1 in the output box", "Text2", Qt::Key_F1, "Command6");
    }
    void shortcuts() {
        QFETCH(QString, focus);
        QFETCH(QKeySequence, key);
        QFETCH(QString, command);
        // A known clipboard and a known output text let Paste and Copy leave a mark to check.
        QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
        text2()->setPlainText(QStringLiteral("Mmm"));
        QList<std::pair<QString, std::shared_ptr<QSignalSpy>>> spies;
        // One spy per button, so a key that presses the wrong command, or two commands, fails too.
        for (QPushButton* b : form->findChildren<QPushButton*>())
            spies.append({b->objectName(), std::make_shared<QSignalSpy>(b, &QPushButton::clicked)});
        QWidget* target = Child(form.get(), qPrintable(focus));
        target->setFocus(Qt::TabFocusReason);
        // Each sequence here holds one combination; its key and modifiers are sent to the focused
        // widget.
        const QKeyCombination combination = key[0];
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
        for (const auto& [name, spy] : spies) QCOMPARE(spy->count(), name == command ? 1 : 0);
        // What only the command itself changes.
        const bool editsTheInput = command == QLatin1String("Command4") || command == QLatin1String("Command5");
        // Unless the command is Paste or Clear, the input box still reads "Text1".
        if (!editsTheInput) QCOMPARE(ReadBox(*text1()), "Text1"s);
        if (command == QLatin1String("Command4")) QCOMPARE(ReadBox(*text1()), "clip"s);
        if (command == QLatin1String("Command3"))
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Mmm"));
    }

    // The keys are none that the text boxes use: no standard key but Help's own
    // F1 is bound to them, and neither box claims them before the window's
    // shortcuts.
    void shortcutsTakeNoEditingKey() {
        QList<QKeySequence> keys;
        for (QShortcut* shortcut : form->findChildren<QShortcut*>()) keys.append(shortcut->keys());
        // Eight sequences: Ctrl+Return, keypad Ctrl+Enter, their Shift forms, Ctrl+Shift+C, V and
        // Delete, and F1, as tried in shortcuts_data.
        QCOMPARE(keys.size(), 8);
        // Walks the standard keys between UnknownKey and Cancel through this platform's bindings;
        // HelpContents is skipped, as the comment above allows Help's F1.
        for (int standard = QKeySequence::UnknownKey + 1; standard <= QKeySequence::Cancel; ++standard) {
            if (standard == QKeySequence::HelpContents) continue;
            for (const QKeySequence& bound : QKeySequence::keyBindings(QKeySequence::StandardKey(standard)))
                QVERIFY2(!keys.contains(bound), qPrintable(bound.toString()));
        }
        for (QPlainTextEdit* box : {text1(), text2()}) {
            for (const QKeySequence& key : keys) {
                // A box that accepted ShortcutOverride would take the key before the window's
                // shortcuts fire. The event starts ignored and must stay ignored.
                QKeyEvent override(QEvent::ShortcutOverride, key[0].key(), key[0].keyboardModifiers());
                override.ignore();
                QApplication::sendEvent(box, &override);
                QVERIFY2(!override.isAccepted(), qPrintable(box->objectName() + u' ' + key.toString()));
            }
        }
    }

    void tooltipsNameTheCommandAndItsKey_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tip");
        QTest::newRow("Speak Pomfi") << "Command1" << "Speak Pomfi (Ctrl+Return)";
        QTest::newRow("Speak English") << "Command2" << "Speak English (Ctrl+Shift+Return)";
        QTest::newRow("Copy") << "Command3" << "Copy (Ctrl+Shift+C)";
        QTest::newRow("Paste") << "Command4" << "Paste (Ctrl+Shift+V)";
        QTest::newRow("Clear") << "Command5" << "Clear (Ctrl+Shift+Del)";
        QTest::newRow("Help") << "Command6" << "Help (F1)";
    }
    void tooltipsNameTheCommandAndItsKey() {
        QFETCH(QString, name);
        QFETCH(QString, tip);
        QPushButton* b = button(qPrintable(name));
        QCOMPARE(b->toolTip(), tip);
        // The tooltip is also what assistive technology reads as the button's description.
        QCOMPARE(Access(b)->text(QAccessible::Description), tip);
    }

    // ---------------------------------------------------------------- Return, Enter, Escape

    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Two rows per button: main Return and keypad Enter.
        for (const char* name : {"Command1", "Command2", "Command3", "Command4", "Command5", "Command6"}) {
            QTest::newRow(qPrintable(QStringLiteral("Return on %1").arg(name)))
                << name << int(Qt::Key_Return) << int(Qt::NoModifier);
            QTest::newRow(qPrintable(QStringLiteral("Enter on %1").arg(name)))
                << name << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        }
    }
    void enterPressesTheFocusedButton() {
        QFETCH(QString, name);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QPushButton* b = button(qPrintable(name));
        b->setFocus(Qt::TabFocusReason);
        QSignalSpy clicked(b, &QPushButton::clicked);
        QTest::keyClick(b, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(clicked.count(), 1);
        // A held key presses once, as Space does.
        QTest::keyEvent(QTest::Press, b, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), QString(), true);
        QApplication::sendEvent(b, &repeat);
        QTest::keyEvent(QTest::Release, b, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(clicked.count(), 2);
        // The button is not a default button, so Return did not reach it as the window's default.
        QVERIFY(!b->isDefault());
    }

    // Escape anywhere in the help window does what Close does: it hides the
    // window and keeps it, edits and all.
    void escapeClosesTheHelpWindow_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("on Close") << "Command1";
        QTest::newRow("in the help box") << "Text1";
    }
    void escapeClosesTheHelpWindow() {
        QFETCH(QString, focus);
        QPointer<Form2> help = openHelp();
        QVERIFY(help);
        // Text typed at the start shows later whether the same box comes back with its edits.
        auto* box = Child<QPlainTextEdit>(help, "Text1");
        box->moveCursor(QTextCursor::Start);
        QTest::keyClicks(box, "Edited ");
        QWidget* target = Child(help, qPrintable(focus));
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(!help->isVisible());
        // Deferred deletions run first, so the QPointer stays non-null only if hiding did not
        // delete the window.
        ProcessDeletions();
        QVERIFY(help);
        QCOMPARE(openHelp(), help.data());
        QVERIFY(ReadBox(*box).starts_with("Edited Pomfi"));
        QCOMPARE(Child<QPushButton>(help, "Command1")->toolTip(), QStringLiteral("Close (Esc)"));
    }

    void returnOnCloseHidesTheHelpWindow() {
        Form2* help = openHelp();
        QVERIFY(help);
        // Close holds the focus as soon as the window opens, so Return goes to it.
        QCOMPARE(QApplication::focusWidget(), Child(help, "Command1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!help->isVisible());
    }

    void helpBringsBackAMinimisedHelpWindow() {
        Form2* help = openHelp();
        QVERIFY(help);
        help->setWindowState(Qt::WindowMinimized);
        QVERIFY(help->isMinimized());
        // Clicking Help again restores the minimised window instead of making another.
        button("Command6")->click();
        QVERIFY(!help->isMinimized());
        QVERIFY(help->isVisible());
        QCOMPARE(form->helpWindow(), help);
    }

    // ---------------------------------------------------------------- focus ring

    // A button that has the keyboard focus has a ring around it that stands
    // out from what lies there otherwise (at least 3:1) all the way round;
    // when the focus leaves, every pixel is as it was.
    void focusRing_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("name");
        for (const char* name : {"Command1", "Command2", "Command3", "Command4", "Command5", "Command6"})
            QTest::newRow(name) << "Form1" << name;
        QTest::newRow("Close") << "Form2" << "Command1";
    }
    void focusRing() {
        QFETCH(QString, window);
        QFETCH(QString, name);
        QWidget* w = form.get();
        if (window == QLatin1String("Form2")) {
            w = openHelp();
            QVERIFY(w);
            // Focus moves into the help box first, because Close takes the focus when the window
            // opens and the before image would already show its ring.
            Child(w, "Text1")->setFocus(Qt::TabFocusReason);
        }
        auto* b = Child<QPushButton>(w, qPrintable(name));
        // The same three-pixel band as the rays below; it must come back unchanged once the focus
        // leaves.
        const QRect around = b->geometry().adjusted(-3, -3, 3, 3);
        const QImage before = Shot(w);
        b->setFocus(Qt::TabFocusReason);
        const QImage focused = Shot(w);
        const QRect bounds = w->rect();
        int faint = 0;
        // A ray is faint when none of its points inside the window reaches 3:1 between its colour
        // before and after focusing. Rays wholly outside the window are ignored. One strong point
        // per ray is enough, so a thin ring anywhere in the band passes.
        const QList<QList<QPoint>> rays = RaysAround(b->geometry(), 3);
        for (const QList<QPoint>& ray : rays) {
            double best = 0;
            bool inside = false;
            for (QPoint p : ray) {
                if (!bounds.contains(p)) continue;
                inside = true;
                best = std::max(best, Contrast(before.pixelColor(p), focused.pixelColor(p)));
            }
            if (inside && best < 3.0) ++faint;
        }
        QVERIFY2(faint == 0, qPrintable(QStringLiteral("%1 of %2 points around the button without a ring")
                                            .arg(faint).arg(rays.size())));
        QTest::keyClick(b, Qt::Key_Tab);
        QVERIFY(!b->hasFocus());
        // Exact pixel equality after Tab: any trace of the ring left behind fails.
        QCOMPARE(Shot(w).copy(around), before.copy(around));
    }

    // The mouse shows no ring; a key pressed on the button then does.
    void noRingAfterAClickUntilAKey() {
        QPushButton* b = button("Command3");
        const QImage before = Shot(form.get());
        const QRect around = b->geometry().adjusted(-3, -3, 3, 3);
        // The click gives the focus but must change no band pixel. Space is then a key press on
        // the focused button, after which the band must differ.
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(b->hasFocus());
        const QImage clicked = Shot(form.get());
        for (const QList<QPoint>& ray : RaysAround(b->geometry(), 3))
            for (QPoint p : ray) QCOMPARE(clicked.pixelColor(p), before.pixelColor(p));
        QTest::keyClick(b, Qt::Key_Space);
        QVERIFY(Shot(form.get()).copy(around) != before.copy(around));
    }

    // The help window takes the focus on Close: ringed when a key opened it,
    // as the mouse left it when a click did.
    void helpWindowRingsCloseWhenAKeyOpenedIt_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("F1") << true;
        QTest::newRow("click on Help") << false;
    }
    void helpWindowRingsCloseWhenAKeyOpenedIt() {
        QFETCH(bool, byKey);
        // The press before is of the other kind.
        if (byKey) {
            QTest::mouseClick(text1(), Qt::LeftButton);
            QTest::keyClick(text1(), Qt::Key_F1);
        } else {
            QTest::keyClick(text1(), Qt::Key_End);
            QTest::mouseClick(button("Command6"), Qt::LeftButton);
        }
        Form2* help = form->helpWindow();
        QVERIFY(help);
        QVERIFY(QTest::qWaitForWindowActive(help));
        QWidget* close = Child(help, "Command1");
        // The focus may move after activation, so the check is retried until it settles.
        QTRY_COMPARE(QApplication::focusWidget(), close);
        const QImage shown = Shot(help);
        // Just outside the top edge, where the help window is white.
        const QColor above = shown.pixelColor(close->geometry().center().x(), close->geometry().top() - 2);
        // Lightness under 64 there means a dark ring is drawn; it must be drawn exactly when a key
        // opened the window.
        QCOMPARE(above.lightness() < 64, byKey);
    }

    // ---------------------------------------------------------------- assistive technology

    void windowsReportTheRoleOfAWindow() {
        Form2* help = openHelp();
        QVERIFY(help);
        // Both the main window and the help window must report the Window role, named by their
        // titles.
        for (QWidget* window : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(help)}) {
            QAccessibleInterface* iface = Access(window);
            QVERIFY(iface);
            QCOMPARE(iface->role(), QAccessible::Window);
            QCOMPARE(iface->text(QAccessible::Name), window->windowTitle());
        }
    }

    void boxesHaveNamesAndDescriptions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessibleName");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("key");
        QTest::newRow("input box") << "Text1" << "Type Message Here" << false << "Ctrl+Return";
        QTest::newRow("output box") << "Text2" << "Translation" << true << "Ctrl+Shift+C";
    }
    void boxesHaveNamesAndDescriptions() {
        QFETCH(QString, name);
        QFETCH(QString, accessibleName);
        QFETCH(bool, readOnly);
        QFETCH(QString, key);
        // Each box must be editable text, with its name, its read-only state, a description that
        // mentions its own key, and a text interface for reading its content.
        QAccessibleInterface* box = Access(Child(form.get(), qPrintable(name)));
        QCOMPARE(box->role(), QAccessible::EditableText);
        QCOMPARE(box->text(QAccessible::Name), accessibleName);
        QCOMPARE(box->state().readOnly, readOnly);
        const QString description = box->text(QAccessible::Description);
        QVERIFY2(description.contains(key), qPrintable(description));
        QVERIFY(box->textInterface());
    }

    // The window lists every control a user can see, buttons under their
    // captions with a Press action, and nothing else; the hidden buttons are
    // nowhere in its tree.
    void onlyTheVisibleControlsAreReachable() {
        QAccessibleInterface* window = Access(form.get());
        // Hidden buttons are searched for through the whole tree, not just the window's children.
        // No node may be one of them or carry a name containing "Pad".
        for (QAccessibleInterface* iface : Tree(window)) {
            QVERIFY(iface->object() != button("Command7") && iface->object() != button("Command8"));
            QVERIFY(!iface->text(QAccessible::Name).contains(QLatin1String("Pad")));
        }
        QStringList reached;
        // The direct children must be exactly the ten visible controls, by sorted object name. A
        // button must also have the Button role, its caption as its name, and a Press action.
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface* iface = window->child(i);
            reached.append(iface->object()->objectName());
            QWidget* widget = qobject_cast<QWidget*>(iface->object());
            QVERIFY(widget && widget->isVisible());
            if (auto* b = qobject_cast<QPushButton*>(widget)) {
                QCOMPARE(iface->role(), QAccessible::Button);
                QCOMPARE(iface->text(QAccessible::Name), b->text());
                QVERIFY(iface->actionInterface());
                QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
            }
        }
        reached.sort();
        QCOMPARE(reached, QStringList({"Command1", "Command2", "Command3", "Command4", "Command5", "Command6",
                                       "Frame1", "Frame2", "Text1", "Text2"}));
        for (const char* hidden : {"Command7", "Command8"}) {
            const QPoint centre = button(hidden)->geometry().center();
            // childAt takes screen coordinates, so the button's centre is mapped from form
            // coordinates first.
            QAccessibleInterface* at = window->childAt(form->mapToGlobal(centre).x(), form->mapToGlobal(centre).y());
            QVERIFY(!at || at->object() != button(hidden));
        }
    }

    // Even asked for by its widget, a hidden button offers nothing to press.
    void hiddenButtonsCannotBePressed_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("Un-Pad") << "Command7";
        QTest::newRow("Pad") << "Command8";
    }
    void hiddenButtonsCannotBePressed() {
        QFETCH(QString, name);
        // By the table, "mmm^^^mmp" is "a b" in Pomfi (mmm a, ^^^ space, mmp b). Both boxes must
        // read the same after the press attempt.
        text1()->setPlainText(QStringLiteral("a b"));
        text2()->setPlainText(QStringLiteral("mmm^^^mmp"));
        QAccessibleInterface* iface = Access(button(qPrintable(name)));
        QVERIFY(iface);
        QVERIFY(iface->text(QAccessible::Name).isEmpty());
        QVERIFY(iface->state().invisible);
        // A hidden button may offer no action interface at all. If it does offer one, that
        // interface lists no action, and a press request must change nothing.
        if (QAccessibleActionInterface* actions = iface->actionInterface()) {
            QVERIFY(actions->actionNames().isEmpty());
            actions->doAction(QAccessibleActionInterface::pressAction());
        }
        QCOMPARE(ReadBox(*text1()), "a b"s);
        QCOMPARE(ReadBox(*text2()), "mmm^^^mmp"s);
    }
};

// Creates the application object and runs each private slot of AccessTest as a test, with init
// before and cleanup after each one.
QTEST_MAIN(AccessTest)
#include "access_test.moc"
