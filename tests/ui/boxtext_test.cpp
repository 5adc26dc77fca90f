// Text crossing between the boxes, the engine and the clipboard.
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QtTest>
#include <string>

#include "boxtext.h"
#include "pomfi.h"

using namespace pomfi::ui;
using namespace std::string_literals;

Q_DECLARE_METATYPE(std::string)

namespace {

QString Units(std::initializer_list<char16_t> units) {
    QString s;
    for (char16_t u : units) s.append(QChar(u));
    return s;
}

}  // namespace

class BoxTextTest : public QObject {
    Q_OBJECT

private slots:
    void engineText_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::string>("expected");
        QTest::newRow("empty") << QString() << ""s;
        QTest::newRow("ascii passes through") << QStringLiteral("Hi 2!\t") << "Hi 2!\t"s;
        QTest::newRow("paragraph separator is the line break") << Units({'a', 0x2029, 'b'}) << "a\r\nb"s;
        QTest::newRow("line break at both ends") << Units({0x2029, 'a', 0x2029}) << "\r\na\r\n"s;
        QTest::newRow("no-break space stays") << Units({'a', 0x00A0, 'b'}) << "a\xC2\xA0" "b"s;
        QTest::newRow("line separator stays") << Units({'a', 0x2028, 'b'}) << "a\xE2\x80\xA8" "b"s;
        QTest::newRow("two- and three-byte characters") << QStringLiteral("é€") << "\xC3\xA9\xE2\x82\xAC"s;
        QTest::newRow("surrogate pair is one character") << Units({0xD83D, 0xDE00}) << "\xF0\x9F\x98\x80"s;
        QTest::newRow("highest code point") << Units({0xDBFF, 0xDFFF}) << "\xF4\x8F\xBF\xBF"s;
        QTest::newRow("lone high surrogate") << Units({'a', 0xD800, 'b'}) << "a\xFF" "b"s;
        QTest::newRow("lone low surrogate") << Units({'a', 0xDC00, 'b'}) << "a\xFF" "b"s;
        QTest::newRow("high surrogate at the end") << Units({'a', 0xD83D}) << "a\xFF"s;
        QTest::newRow("pair in the wrong order") << Units({0xDE00, 0xD83D}) << "\xFF\xFF"s;
        QTest::newRow("two high surrogates then a low one") << Units({0xD83D, 0xD83D, 0xDE00})
                                                            << "\xFF\xF0\x9F\x98\x80"s;
        QTest::newRow("NUL is a character") << Units({'a', 0, 'b'}) << "a\0b"s;
    }
    void engineText() {
        QFETCH(QString, raw);
        QFETCH(std::string, expected);
        QCOMPARE(EngineText(raw), expected);
    }

    // Every other character of the Basic Multilingual Plane is plain UTF-8.
    void engineTextIsUtf8ForEveryOtherCharacter() {
        for (char32_t c = 0; c < 0x10000; ++c) {
            if ((c >= 0xD800 && c < 0xE000) || c == 0x2029) continue;
            const QString s(QChar(static_cast<char16_t>(c)));
            const QByteArray utf8 = s.toUtf8();
            if (EngineText(s) != std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())))
                QFAIL(qPrintable(QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'))));
        }
    }

    // A lone surrogate is one character without a code, however many there are.
    void loneSurrogateCountsAsOneCharacterWithoutCode_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::string>("pomfi");
        QTest::newRow("between letters repeats the code before") << Units({'a', 0xD800, 'b'}) << "mmmmmmmmp"s;
        QTest::newRow("at the start adds nothing") << Units({0xDC00, 'a'}) << "mmm"s;
        QTest::newRow("two of them repeat twice") << Units({'a', 0xDC00, 0xDC00}) << "mmmmmmmmm"s;
    }
    void loneSurrogateCountsAsOneCharacterWithoutCode() {
        QFETCH(QString, raw);
        QFETCH(std::string, pomfi);
        QCOMPARE(pomfi::TranslateToPomfi(EngineText(raw)), pomfi);
    }

    void boxText_data() {
        QTest::addColumn<std::string>("engineText");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""s << QString();
        QTest::newRow("CR LF becomes LF") << "a\r\nb\r\n"s << QStringLiteral("a\nb\n");
        QTest::newRow("blank lines") << "\r\n\r\na"s << QStringLiteral("\n\na");
        QTest::newRow("CR before CR LF stays") << "a\r\r\nb"s << QStringLiteral("a\r\nb");
        QTest::newRow("tab and punctuation") << "\t(1.5)!"s << QStringLiteral("\t(1.5)!");
        QTest::newRow("UTF-8 decodes") << "\xC3\xA9\r\n\xF0\x9F\x98\x80"s << QStringLiteral("é\n\U0001F600");
        QTest::newRow("bad byte becomes a replacement character") << "a\xFF\r\nb"s
                                                                  << QStringLiteral("a\uFFFD\nb");
    }
    void boxText() {
        QFETCH(std::string, engineText);
        QFETCH(QString, expected);
        QCOMPARE(BoxText(engineText), expected);
    }

    void clipboardText_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("paragraph separators become LF") << Units({'a', 0x2029, 0x2029, 'b', 0x2029})
                                                        << QStringLiteral("a\n\nb\n");
        QTest::newRow("line separator and no-break space stay") << Units({'a', 0x2028, 0x00A0})
                                                                << Units({'a', 0x2028, 0x00A0});
    }
    void clipboardText() {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        QCOMPARE(ClipboardText(raw), expected);
    }

    // What a box shows, read back for the engine, is the text it was given.
    void showThenReadGivesTheSameText_data() {
        QTest::addColumn<std::string>("text");
        QTest::newRow("empty") << ""s;
        QTest::newRow("one line") << "Mfpmff 2!"s;
        QTest::newRow("ends with a line break") << "a\r\nb\r\n"s;
        QTest::newRow("starts with blank lines") << "\r\n\r\nmmm"s;
        QTest::newRow("only a line break") << "\r\n"s;
        QTest::newRow("tabs and spaces at the ends") << "\t a \t"s;
        QTest::newRow("no-break space and line separator") << "a\xC2\xA0" "b\xE2\x80\xA8" "c"s;
    }
    void showThenReadGivesTheSameText() {
        QFETCH(std::string, text);
        QPlainTextEdit box;
        ShowInBox(box, text);
        QCOMPARE(ReadBox(box), text);
    }

    void replaceTakesEveryLineBreak_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::string>("expected");
        QTest::newRow("LF") << QStringLiteral("a\nb") << "a\r\nb"s;
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << "a\r\nb"s;
        QTest::newRow("CR") << QStringLiteral("a\rb") << "a\r\nb"s;
        QTest::newRow("all three, then a trailing one") << QStringLiteral("a\nb\r\nc\rd\n")
                                                        << "a\r\nb\r\nc\r\nd\r\n"s;
        QTest::newRow("CR then LF apart is two breaks") << QStringLiteral("a\n\rb") << "a\r\n\r\nb"s;
        QTest::newRow("empty") << QString() << ""s;
    }
    void replaceTakesEveryLineBreak() {
        QFETCH(QString, text);
        QFETCH(std::string, expected);
        QPlainTextEdit box;
        box.setPlainText(QStringLiteral("before"));
        ReplaceBoxText(box, text);
        QCOMPARE(ReadBox(box), expected);
    }

    void replaceIsOneUndoableEdit() {
        QPlainTextEdit box;
        box.setPlainText(QStringLiteral("first line\nsecond line"));
        ReplaceBoxText(box, QStringLiteral("x\ny\nz"));
        QCOMPARE(box.textCursor().position(), box.document()->characterCount() - 1);
        box.undo();
        QCOMPARE(ReadBox(box), "first line\r\nsecond line"s);
        box.redo();
        QCOMPARE(ReadBox(box), "x\r\ny\r\nz"s);
    }
};

QTEST_MAIN(BoxTextTest)
#include "boxtext_test.moc"
