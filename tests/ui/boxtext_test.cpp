// Text crossing between the boxes, the engine and the clipboard.
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <string>

#include "boxtext.h"
#include "pomfi.h"
#include "ui_test_support.h"

using namespace pomfi::ui;
using pomfi::ui::test::Units;
using namespace std::string_literals;

namespace {

std::string Repeated(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

}  // namespace

class BoxTextTest : public QObject {
    Q_OBJECT

    // From one box into another, as the commands do, each translation gives
    // the box the text of the whole, and keeps the whole input.
    static void ShowFromBoxToBox(const QString& raw) {
        QPlainTextEdit input, output, expected;
        input.setPlainText(raw);
        const QString boxRaw = input.document()->toRawText();
        const struct {
            void (*show)(const QTextDocument&, QPlainTextEdit&, KeptInput*);
            QString (*translate)(QStringView);
        } commands[] = {{&ShowPomfi, &PomfiBoxText}, {&ShowEnglish, &EnglishBoxText}};
        for (const auto& command : commands) {
            output.setPlainText(QStringLiteral("before"));
            KeptInput kept;
            command.show(*input.document(), output, &kept);
            expected.setPlainText(command.translate(boxRaw));
            QVERIFY(output.document()->toRawText() == expected.document()->toRawText());
            QCOMPARE(output.textCursor().position(), 0);
            QVERIFY(kept.Engine() == EngineText(boxRaw));
        }
    }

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
        QTest::newRow("lone high surrogate") << Units({'a', 0xD800, 'b'}) << "a\0b"s;
        QTest::newRow("lone low surrogate") << Units({'a', 0xDC00, 'b'}) << "a\0b"s;
        QTest::newRow("high surrogate at the end") << Units({'a', 0xD83D}) << "a\0"s;
        QTest::newRow("pair in the wrong order") << Units({0xDE00, 0xD83D}) << "\0\0"s;
        QTest::newRow("two high surrogates then a low one") << Units({0xD83D, 0xD83D, 0xDE00})
                                                            << "\0\xF0\x9F\x98\x80"s;
        QTest::newRow("high surrogate before a line break") << Units({0xD83D, 0x2029, 0xDE00})
                                                            << "\0\r\n\0"s;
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

    // However a translator cuts what it writes, the sink makes the text of the
    // whole, collected or written into a document.
    void boxTextSinkTakesAnyPieces_data() {
        QTest::addColumn<std::string>("engineText");
        QTest::newRow("empty") << ""s;
        QTest::newRow("ASCII lines") << "ab\r\ncd\r\n\r\nef"s;
        QTest::newRow("CR at the end") << "ab\r"s;
        QTest::newRow("lone CRs and a CR before CR LF") << "a\rb\r\r\nc\r"s;
    }
    void boxTextSinkTakesAnyPieces() {
        QFETCH(std::string, engineText);
        const QString whole = BoxText(engineText);
        BoxTextSink sink;  // one sink for every cut: Take() empties it
        for (std::size_t piece = 1; piece <= engineText.size() + 1; ++piece) {
            for (std::size_t i = 0; i < engineText.size(); i += piece) {
                const std::size_t k = std::min(piece, engineText.size() - i);
                std::memcpy(sink.Reserve(k + 32), engineText.data() + i, k);  // room to spare, as the engine asks
                sink.Commit(k);
                sink.Reserve(8);
                sink.Commit(0);
            }
            QVERIFY2(sink.Take() == whole, qPrintable(QStringLiteral("pieces of %1 bytes").arg(piece)));
        }
    }

    // Written into a document a part at a time, a long text gives the lines
    // that the whole text gives, wherever a part ends: a CR and the LF after
    // it are one line break only when written together.
    void boxTextSinkIntoADocument_data() {
        QTest::addColumn<std::string>("engineText");
        QTest::addColumn<int>("piece");
        const std::string crs = "a\rb\r\r\nc\r\n\r";
        QTest::newRow("lone CRs and CR CR LF, odd pieces") << Repeated(crs, 60000) << 4093;
        QTest::newRow("lone CRs and CR CR LF, pieces of one line") << Repeated(crs, 60000) << 11;
        QTest::newRow("long lines") << Repeated(std::string(5000, 'm') + "\r\n", 200) << 8192;
        // Byte by byte, the first CR is held back, then written when the
        // second comes, which is held back in turn: the text ends with a CR
        // as it reaches the size at which the sink writes to the document
        // (a power of two).
        for (const int size : {1 << 16, 1 << 17, 1 << 18, 1 << 19})
            QTest::addRow("CR CR LF as the text reaches %d units", size)
                << std::string(static_cast<std::size_t>(size) - 1, 'm') + "\r\r\nmmp" << 1;
    }
    void boxTextSinkIntoADocument() {
        QFETCH(std::string, engineText);
        QFETCH(int, piece);
        QPlainTextEdit expected, box;
        expected.setPlainText(BoxText(engineText));
        QTextCursor cursor(box.document());
        {
            BoxTextSink sink(0, &cursor);
            for (std::size_t i = 0; i < engineText.size(); i += static_cast<std::size_t>(piece)) {
                const std::size_t k = std::min(static_cast<std::size_t>(piece), engineText.size() - i);
                std::memcpy(sink.Reserve(k), engineText.data() + i, k);
                sink.Commit(k);
            }
            QVERIFY(sink.Take().isEmpty());
        }
        QCOMPARE(box.document()->blockCount(), expected.document()->blockCount());
        QVERIFY(box.document()->toRawText() == expected.document()->toRawText());
    }

    // The commands' text, made a piece at a time, is that of the whole text,
    // wherever a piece ends: in a surrogate pair, a run of spaces, a line break;
    // and with every kernel; and CR or LF units, which a box never holds.
    void translationsMadeInPiecesAreThoseOfTheWhole_data() {
        QTest::addColumn<QString>("raw");
        QTest::newRow("empty") << QString();
        QTest::newRow("Pomfi text with line breaks")
            << QStringLiteral("Fmpmfpmfffmm mfffmm\u2029\u2029pffppffmffmpmpp 42.\u2029");
        QTest::newRow("characters without code")
            << Units({'M', 'm', 'm', 0x00A0, 'm', 'p', 'p', 0x2028, 0xD83D, 0xDE00, 0xDC00, 0xE9, 'f', 'f', 'p', 0xD800});
        const QString line = QStringLiteral("Fmpmfpmfffmm mfffmm pmfppfmmfmmmfmpmppmpm 42.\u2029");
        QTest::newRow("long Pomfi text with a no-break space in it")
            << line.repeated(2000) + QChar(0x00A0) + line.repeated(2000);
        QTest::newRow("long text of line breaks") << QString(30000, QChar(0x2029));
        QTest::newRow("long runs of spaces inside and at the end")
            << QStringLiteral("a") + QString(30000, u' ') + QStringLiteral("b") + QString(30000, u' ');
        // A pair or a lone high surrogate at every third or second unit, from
        // every start: one of them ends a piece, whatever its size.
        for (int shift = 0; shift < 3; ++shift)
            QTest::addRow("long text of emoji from unit %d", shift)
                << QString(shift, u'b') + QStringLiteral("a\U0001F600").repeated(30000);
        for (int shift = 0; shift < 2; ++shift)
            QTest::addRow("long text of lone high surrogates from unit %d", shift)
                << QString(shift, u'b') + Units({'a', 0xD800}).repeated(30000);
        QTest::newRow("LF unit after a long text") << line.repeated(3000) + QStringLiteral("mmm\nppp\u2029");
        QTest::newRow("CR unit after a long text") << line.repeated(3000) + QStringLiteral("mmm\rppp");
        QTest::newRow("CR LF units and a separator") << QStringLiteral("Mmm\r\n\u2029fff\n\r");
        QTest::newRow("LF unit first") << QStringLiteral("\nmfp") + line.repeated(10);

    }
    void translationsMadeInPiecesAreThoseOfTheWhole() {
        QFETCH(QString, raw);
        const std::string engineText = EngineText(raw);
        const QString pomfiText = BoxText(pomfi::TranslateToPomfi(engineText));
        const QString englishText = BoxText(pomfi::TranslateToEnglish(engineText));
        for (const auto kernel : {pomfi::Kernel::Scalar, pomfi::Kernel::Avx2, pomfi::Kernel::Avx512}) {
            if (!pomfi::UseKernel(kernel)) continue;
            const bool same = PomfiBoxText(raw) == pomfiText && EnglishBoxText(raw) == englishText;
            pomfi::UseKernel(pomfi::Kernel::Auto);
            QVERIFY2(same, qPrintable(QStringLiteral("kernel %1").arg(static_cast<int>(kernel))));
        }

        ShowFromBoxToBox(raw);
    }

    // The commands write a text this long into the output box as it is made:
    // it is the same text.
    void longTextsGoIntoTheOutputBoxAsTheyAreMade() {
        const QString words = QStringLiteral("Fmpmfpmfffmm mfffmm pmfppfmmfmmmfmpmppmpm 42. ").repeated(4);
        ShowFromBoxToBox((words + QStringLiteral("a\rb\r\r\nc \U0001F600\u2029")).repeated(24000));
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
