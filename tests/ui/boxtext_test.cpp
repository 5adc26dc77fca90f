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

    // However a translator cuts what it writes, the sink makes the text of the whole.
    void boxTextSinkTakesAnyPieces_data() {
        QTest::addColumn<std::string>("engineText");
        QTest::newRow("empty") << ""s;
        QTest::newRow("ASCII lines") << "ab\r\ncd\r\n\r\nef"s;
        QTest::newRow("CR at the end") << "ab\r"s;
        QTest::newRow("lone CRs and a CR before CR LF") << "a\rb\r\r\nc\r"s;
        QTest::newRow("UTF-8 after a CR and a CR LF") << "a\r\xC3\xA9\r\n\xE2\x82\xAC"s;
        QTest::newRow("UTF-8 first, then ASCII lines") << "\xF0\x9F\x98\x80\r\na\r\nb"s;
        QTest::newRow("bad byte between lines") << "a\r\n\xFF\r\nb"s;
    }
    void boxTextSinkTakesAnyPieces() {
        QFETCH(std::string, engineText);
        // A translator with LF line breaks has nothing for the sink to fold.
        for (const auto breaks : {pomfi::LineBreaks::CrLf, pomfi::LineBreaks::Lf}) {
            const QString whole = breaks == pomfi::LineBreaks::CrLf
                                      ? BoxText(engineText)
                                      : QString::fromUtf8(engineText.data(), static_cast<qsizetype>(engineText.size()));
            BoxTextSink sink(breaks);  // one sink for every cut: Take() empties it
            for (std::size_t piece = 1; piece <= engineText.size() + 1; ++piece) {
                for (std::size_t i = 0; i < engineText.size(); i += piece) {
                    const std::size_t k = std::min(piece, engineText.size() - i);
                    std::memcpy(sink.Reserve(k + 32), engineText.data() + i, k);  // room to spare, as the engine asks
                    sink.Commit(k);
                    sink.Reserve(8);
                    sink.Commit(0);
                }
                QVERIFY2(sink.Take() == whole, qPrintable(QStringLiteral("pieces of %1 bytes, LF breaks %2")
                                                              .arg(piece)
                                                              .arg(breaks == pomfi::LineBreaks::Lf)));
            }
        }
    }

    // The commands' text, made a piece at a time, is that of the whole text,
    // wherever a piece ends: in a surrogate pair, a run of spaces, a line break;
    // and with every kernel. A CR or LF unit, which a box never holds, makes
    // the commands start again the slow way, however much they have written.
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
