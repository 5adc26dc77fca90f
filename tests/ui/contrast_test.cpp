// Contrast of what the windows draw, measured from their pixels under a light,
// a dark and a mid-grey desktop palette, and under a dark palette that
// arrives while the windows are open: every caption and text against what
// lies behind it, and every scroll bar's thumb against its track.
#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>
#include <array>
#include <functional>
#include <memory>

#include "form1.h"
#include "form2.h"
#include "look.h"

using namespace pomfi::ui;

namespace {

// A desktop palette: the colours of these roles, in this order.
constexpr QPalette::ColorRole kRoles[] = {
    QPalette::Window, QPalette::WindowText, QPalette::Base,     QPalette::Text,      QPalette::Button,
    QPalette::ButtonText, QPalette::Light,  QPalette::Midlight, QPalette::Mid,       QPalette::Dark,
    QPalette::Shadow,   QPalette::Highlight, QPalette::HighlightedText, QPalette::PlaceholderText};

QPalette MakePalette(const std::array<const char*, std::size(kRoles)>& colours) {
    QPalette palette;
    for (std::size_t i = 0; i < std::size(kRoles); ++i) palette.setColor(kRoles[i], QColor(QLatin1String(colours[i])));
    return palette;
}

// Those of Qt's GTK platform theme under GTK's Adwaita and Adwaita dark, and a
// mid-grey one in which neither black nor white is far from anything.
QPalette Light() {
    return MakePalette({"#efefef", "#000000", "#ffffff", "#000000", "#efefef", "#000000", "#ffffff", "#cacaca",
                        "#b8b8b8", "#9f9f9f", "#767676", "#308cc6", "#ffffff", "#000000"});
}
QPalette Dark() {
    return MakePalette({"#323232", "#f0f0f0", "#242424", "#f0f0f0", "#323232", "#f0f0f0", "#4b4b4b", "#2a2a2a",
                        "#262626", "#212121", "#191919", "#308cc6", "#f0f0f0", "#f0f0f0"});
}
QPalette Grey() {
    return MakePalette({"#808080", "#c8c8c8", "#707070", "#d0d0d0", "#808080", "#202020", "#a0a0a0", "#909090",
                        "#787878", "#8c8c8c", "#404040", "#9a9a9a", "#b0b0b0", "#c0c0c0"});
}

QImage Grab(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The colour most pixels of `part` have: what the text is drawn on.
QColor Background(const QImage& image, const QRect& part) {
    QHash<QRgb, int> counts;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) ++counts[image.pixel(x, y)];
    QRgb most = 0;
    int count = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > count) std::tie(most, count) = std::pair(it.key(), it.value());
    return QColor(most);
}

// The contrast of the text in `part` of `image`: that of its pixel farthest
// from the background, the core of a glyph's stroke.
double TextContrast(const QImage& image, const QRect& part, QString* detail) {
    const QColor background = Background(image, part);
    QColor ink = background;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) {
            const QColor pixel(image.pixel(x, y));
            if (ContrastRatio(pixel, background) > ContrastRatio(ink, background)) ink = pixel;
        }
    *detail = QStringLiteral("%1 on %2").arg(ink.name(), background.name());
    return ContrastRatio(ink, background);
}

// The first line of a box's text, in its viewport: where its glyphs lie.
QRect FirstLine(QPlainTextEdit* box) {
    QTextCursor cursor(box->document()->firstBlock());
    const QRect start = box->cursorRect(cursor);
    cursor.movePosition(QTextCursor::EndOfLine);
    const QRect end = box->cursorRect(cursor);
    return QRect(start.left(), start.top(), end.left() - start.left(), start.height());
}

double BoxTextContrast(QPlainTextEdit* box, bool selected, QString* detail) {
    if (selected) box->selectAll();
    box->verticalScrollBar()->setValue(0);
    return TextContrast(Grab(box->viewport()), FirstLine(box), detail);
}

// A button's caption, inside its raised edge.
double CaptionContrast(QPushButton* button, QString* detail) {
    return TextContrast(Grab(button), button->rect().adjusted(3, 2, -3, -2), detail);
}

// A frame's caption, cut into its top line eight pixels from the left.
double FrameContrast(QGroupBox* frame, QString* detail) {
    const QFontMetrics metrics(frame->font());
    const QRect caption(8, 0, metrics.horizontalAdvance(frame->title()) + 4, metrics.height());
    return TextContrast(Grab(frame), caption, detail);
}

// A vertical scroll bar's thumb against its track, along the middle column
// between the arrows: the track is the colour most of it has, the thumb the
// colour farthest from it.
double ThumbContrast(QPlainTextEdit* box, QString* detail) {
    QScrollBar* bar = box->verticalScrollBar();
    if (bar->maximum() <= bar->minimum()) {
        *detail = QStringLiteral("nothing to scroll");
        return 0;
    }
    bar->setValue(0);
    const QImage image = Grab(bar);
    const int arrow = bar->width();
    return TextContrast(image, QRect(bar->width() / 2, arrow, 1, bar->height() - 2 * arrow), detail);
}

const QString kLongText = QStringLiteral(
    "Hello, World! This is located on route 42, a text long enough to fill the first line and to make the box "
    "scroll: one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
    "seventeen eighteen nineteen twenty twenty-one twenty-two twenty-three twenty-four twenty-five");

using Measure = std::function<double(Form1& main, Form2& help, QString* detail)>;

}  // namespace

Q_DECLARE_METATYPE(Measure)

class ContrastTest : public QObject {
    Q_OBJECT

    QPalette original_;

private slots:
    void initTestCase() { original_ = QApplication::palette(); }
    void cleanup() {
        QApplication::setPalette(original_);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void contrast_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("whileOpen");  // the palette arrives after the windows are shown
        QTest::addColumn<Measure>("measure");
        QTest::addColumn<double>("least");

        const auto child = [](QWidget& window, const char* name) {
            return window.findChild<QWidget*>(QLatin1String(name));
        };
        const auto box = [child](QWidget& window, const char* name) {
            return static_cast<QPlainTextEdit*>(child(window, name));
        };
        // The input and output boxes' white text on #2D98A4 is fixed: it has
        // to measure what the two colours give, whatever the desktop palette.
        const double fixedBoxText = ContrastRatio(Qt::white, QColor(0x2D, 0x98, 0xA4));

        struct Part {
            const char* name;
            Measure measure;
            double least;
        };
        const Part parts[] = {
            {"Frame1 caption", [child](Form1& m, Form2&, QString* d) {
                 return FrameContrast(static_cast<QGroupBox*>(child(m, "Frame1")), d); }, kTextContrast},
            {"Frame2 caption", [child](Form1& m, Form2&, QString* d) {
                 return FrameContrast(static_cast<QGroupBox*>(child(m, "Frame2")), d); }, kTextContrast},
            {"input box text", [box](Form1& m, Form2&, QString* d) {
                 return BoxTextContrast(box(m, "Text1"), false, d); }, fixedBoxText},
            {"input box selection", [box](Form1& m, Form2&, QString* d) {
                 return BoxTextContrast(box(m, "Text1"), true, d); }, kTextContrast},
            {"output box selection", [box](Form1& m, Form2&, QString* d) {
                 return BoxTextContrast(box(m, "Text2"), true, d); }, kTextContrast},
            {"input box scroll bar", [box](Form1& m, Form2&, QString* d) {
                 return ThumbContrast(box(m, "Text1"), d); }, kControlContrast},
            {"Speak Pomfi caption", [child](Form1& m, Form2&, QString* d) {
                 return CaptionContrast(static_cast<QPushButton*>(child(m, "Command1")), d); }, kTextContrast},
            {"Help caption", [child](Form1& m, Form2&, QString* d) {
                 return CaptionContrast(static_cast<QPushButton*>(child(m, "Command6")), d); }, kTextContrast},
            {"help text", [box](Form1&, Form2& h, QString* d) {
                 return BoxTextContrast(box(h, "Text1"), false, d); }, kTextContrast},
            {"help text selection", [box](Form1&, Form2& h, QString* d) {
                 return BoxTextContrast(box(h, "Text1"), true, d); }, kTextContrast},
            {"help scroll bar", [box](Form1&, Form2& h, QString* d) {
                 return ThumbContrast(box(h, "Text1"), d); }, kControlContrast},
            {"Close caption", [child](Form1&, Form2& h, QString* d) {
                 return CaptionContrast(static_cast<QPushButton*>(child(h, "Command1")), d); }, kTextContrast},
        };
        const struct {
            const char* name;
            QPalette palette;
            bool whileOpen;
        } palettes[] = {{"light", Light(), false}, {"dark", Dark(), false}, {"grey", Grey(), false},
                        {"dark while open", Dark(), true}};
        for (const auto& palette : palettes)
            for (const Part& part : parts)
                QTest::addRow("%s, %s", palette.name, part.name)
                    << palette.palette << palette.whileOpen << part.measure << part.least;
    }
    void contrast() {
        QFETCH(QPalette, palette);
        QFETCH(bool, whileOpen);
        QFETCH(Measure, measure);
        QFETCH(double, least);

        if (!whileOpen) QApplication::setPalette(palette);
        Form1 main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.findChild<QPushButton*>(QStringLiteral("Command6"))->click();
        Form2* help = main.helpWindow();
        QVERIFY(help && QTest::qWaitForWindowExposed(help));
        for (const char* name : {"Text1", "Text2"})
            main.findChild<QPlainTextEdit*>(QLatin1String(name))->setPlainText(kLongText);
        if (whileOpen) {
            QApplication::setPalette(palette);
            QCoreApplication::processEvents();
        }

        QString detail;
        const double ratio = measure(main, *help, &detail);
        qInfo("%s: %.2f:1 (%s)", QTest::currentDataTag(), ratio, qPrintable(detail));
        QVERIFY2(ratio >= least - 0.005, qPrintable(QStringLiteral("%1:1 (%2), at least %3:1 needed")
                                                        .arg(ratio, 0, 'f', 2).arg(detail).arg(least, 0, 'f', 2)));
    }

    // The ratios the colours above are chosen by.
    void contrastRatio_data() {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same colour") << QColor(0x84, 0xD4, 0xDE) << QColor(0x84, 0xD4, 0xDE) << 1.0;
        QTest::newRow("white on #777777") << QColor(Qt::white) << QColor(0x77, 0x77, 0x77) << 4.48;
        QTest::newRow("either order") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
    }
    void contrastRatio() {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QCOMPARE(qRound(ContrastRatio(a, b) * 100), qRound(ratio * 100));
    }
};

QTEST_MAIN(ContrastTest)
#include "contrast_test.moc"
