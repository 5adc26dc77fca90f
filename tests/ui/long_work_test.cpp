// The main window's commands on large texts: the busy cursor while they
// run, and what a command does when the memory it needs is not there.
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "busy.h"
#include "form1.h"

#if defined(__SANITIZE_ADDRESS__)
#define POMFI_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POMFI_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// The process's address space in bytes (VmSize).
rlim_t AddressSpace() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

// Limits the address space to what is in use and `headroom` bytes more,
// while it lives.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t headroom) {
        getrlimit(RLIMIT_AS, &before_);
        rlimit limit = before_;
        limit.rlim_cur = AddressSpace() + headroom;
        setrlimit(RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &before_); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit before_{};
};

// A line of prose, repeated to `units` UTF-16 units or a little more.
QString LongText(qsizetype units) {
    const QString line = QStringLiteral("Mmm mfp, this is located on route 42.\n");
    return line.repeated(units / line.size() + 1);
}

}  // namespace

class LongWorkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Form1> form;

    QPlainTextEdit* text1() { return form->findChild<QPlainTextEdit*>(QStringLiteral("Text1")); }
    QPlainTextEdit* text2() { return form->findChild<QPlainTextEdit*>(QStringLiteral("Text2")); }
    QPushButton* button(const QString& name) { return form->findChild<QPushButton*>(name); }
    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }

    // Clicks `name` and returns the text of the message box it shows, which
    // is then closed, or nothing when it shows none.
    std::optional<QString> clickAndReadMessage(const QString& name) {
        std::optional<QString> message;
        QTimer closer;
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                message = box->text();
                box->close();
            }
        });
        closer.start();
        button(name)->click();
        return message;
    }

private slots:
    void initTestCase() {
#if defined(__GLIBC__)
        // Threads share the one heap: each heap of its own would reserve
        // 64 MB of address space.
        mallopt(M_ARENA_MAX, 1);
#endif
    }
    void init() {
        form = std::make_unique<Form1>();
        form->show();
    }
    void cleanup() { form.reset(); }

    // While a command runs on a large text the cursor is the busy one, and
    // after it the cursor is what it was. Each command is watched where it
    // changes something: a box's document or the clipboard.
    void busyCursorWhileACommandRuns_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("watched");  // "Text1", "Text2" or "clipboard"
        QTest::newRow("Speak Pomfi") << "Command1" << "Text2";
        QTest::newRow("Speak English") << "Command2" << "Text2";
        QTest::newRow("Copy") << "Command3" << "clipboard";
        QTest::newRow("Paste") << "Command4" << "Text1";
        QTest::newRow("Clear") << "Command5" << "Text1";
    }
    void busyCursorWhileACommandRuns() {
        QFETCH(QString, button);
        QFETCH(QString, watched);
        const QString text = LongText(pomfi::ui::kLargeUnits);
        text1()->setPlainText(text);
        text2()->setPlainText(text);
        clipboard()->setText(text);
        std::optional<Qt::CursorShape> during;
        const auto look = [&] {
            const QCursor* cursor = QApplication::overrideCursor();
            if (!during) during = cursor ? cursor->shape() : Qt::ArrowCursor;
        };
        const QMetaObject::Connection connection =
            watched == QLatin1String("clipboard")
                ? connect(clipboard(), &QClipboard::dataChanged, this, look)
                : connect((watched == QLatin1String("Text1") ? text1() : text2())->document(),
                          &QTextDocument::contentsChanged, this, look);
        this->button(button)->click();
        disconnect(connection);
        QVERIFY2(during, "the command changed nothing that was watched");
        QCOMPARE(*during, Qt::WaitCursor);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // A command that cannot have the memory it needs says so, leaves both
    // boxes and the clipboard as they were, and the program goes on: the
    // same command runs once the memory is there.
    void aCommandWithoutMemoryChangesNothing_data() {
        // The text each box and the clipboard hold, in units: the one the
        // command works on needs well over the headroom left it.
        QTest::addColumn<QString>("button");
        QTest::addColumn<qsizetype>("input");
        QTest::addColumn<qsizetype>("output");
        QTest::addColumn<qsizetype>("held");
        constexpr qsizetype kMi = qsizetype(1) << 20;
        QTest::newRow("Speak Pomfi") << "Command1" << 8 * kMi << kMi << kMi;
        QTest::newRow("Speak English") << "Command2" << 8 * kMi << kMi << kMi;
        QTest::newRow("Copy") << "Command3" << kMi << 12 * kMi << kMi;
        QTest::newRow("Paste") << "Command4" << kMi << kMi << 24 * kMi;
    }
    void aCommandWithoutMemoryChangesNothing() {
#ifdef POMFI_ADDRESS_SANITIZER
        QSKIP("AddressSanitizer's shadow memory takes more address space than any limit leaves");
#endif
        QFETCH(QString, button);
        QFETCH(qsizetype, input);
        QFETCH(qsizetype, output);
        QFETCH(qsizetype, held);
        text1()->setPlainText(LongText(input));
        text2()->setPlainText(LongText(output));
        clipboard()->setText(QStringLiteral("Held ").repeated(held / 5));
        const QString heldText = clipboard()->text();
        const QString outputText = text2()->toPlainText();
        const QString inputRaw = text1()->document()->toRawText();
        std::optional<QString> message;
        {
            // Room for the message box and a thread it may start.
            AddressSpaceLimit limit(rlim_t(48) << 20);
            message = clickAndReadMessage(button);
        }
        QVERIFY2(message, "no message box");
        QVERIFY2(message->contains(QStringLiteral("not enough memory")), qPrintable(*message));
        QVERIFY(text1()->document()->toRawText() == inputRaw);
        QVERIFY(text2()->toPlainText() == outputText);
        QVERIFY(clipboard()->text() == heldText);
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        QVERIFY(!clickAndReadMessage(button));
        QVERIFY(text1()->document()->toRawText() != inputRaw || text2()->toPlainText() != outputText ||
                clipboard()->text() != heldText);
    }
};

QTEST_MAIN(LongWorkTest)
#include "long_work_test.moc"
