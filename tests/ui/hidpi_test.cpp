// The windows on a screen of device pixel ratio 2 (the test runs with
// QT_SCALE_FACTOR=2): the same layout in device-independent pixels, and the
// pictures drawn from their sharp 2x renderings rather than pixel-doubled.
#include <QApplication>
#include <QIcon>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "form1.h"
#include "form2.h"
#include "look.h"

namespace {

// The pixels in which two pictures of the same size differ.
qsizetype DifferingPixels(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (x.size() != y.size()) return x.width() * x.height();
    qsizetype count = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column)
            count += x.pixel(column, row) != y.pixel(column, row);
    return count;
}

QRect Twice(const QRect& r) { return QRect(r.topLeft() * 2, r.size() * 2); }

}  // namespace

class HiDpiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(qApp->devicePixelRatio(), 2.0); }

    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void layoutInDeviceIndependentPixels() {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.size(), QSize(767, 325));
        QCOMPARE(form.findChild<QWidget*>(QStringLiteral("Command1"))->geometry(), QRect(469, 7, 85, 36));
        QCOMPARE(form.grab().toImage().size(), QSize(1534, 650));
    }

    // A part of a window where only a picture shows, grabbed at a ratio of 2,
    // against the same part of the picture's 2x file. A guard makes sure the
    // 1x file, pixel-doubled, would not pass.
    void pictures_data() {
        QTest::addColumn<bool>("help");          // in the help window, else in the main window
        QTest::addColumn<QString>("picture");    // the 1x file
        QTest::addColumn<QPoint>("origin");      // where the picture's corner lies in the window
        QTest::addColumn<QRect>("part");         // the part to compare, in window coordinates
        const QString background = QStringLiteral(":/pomfi/background.png");
        const QString helpPicture = QStringLiteral(":/pomfi/help-picture.png");
        QTest::newRow("background, left of the frames") << false << background << QPoint(0, 0) << QRect(0, 25, 170, 300);
        QTest::newRow("background, right of the frames") << false << background << QPoint(0, 0) << QRect(662, 0, 105, 325);
        QTest::newRow("help picture") << true << helpPicture << QPoint(7, 63) << QRect(7, 63, 160, 200);
    }
    void pictures() {
        QFETCH(bool, help);
        QFETCH(QString, picture);
        QFETCH(QPoint, origin);
        QFETCH(QRect, part);

        Form1 main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QWidget* window = &main;
        if (help) {
            main.findChild<QPushButton*>(QStringLiteral("Command6"))->click();
            window = main.helpWindow();
            QVERIFY(window && QTest::qWaitForWindowExposed(window));
        }
        const QImage grabbed = window->grab().toImage().copy(Twice(part));

        const QImage sharp(QString(picture).replace(QStringLiteral(".png"), QStringLiteral("@2x.png")));
        const QImage doubled = QImage(picture).scaled(sharp.size());
        QCOMPARE(sharp.size(), QImage(picture).size() * 2);
        const QRect inPicture = Twice(part.translated(-origin));
        const qsizetype blocky = DifferingPixels(sharp.copy(inPicture), doubled.copy(inPicture));
        QVERIFY2(blocky > inPicture.width() * inPicture.height() / 20,
                 qPrintable(QStringLiteral("the 2x file differs from the doubled 1x one in only %1 pixels").arg(blocky)));

        const qsizetype differing = DifferingPixels(grabbed, sharp.copy(inPicture));
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 of %2 pixels differ from the 2x file (the doubled 1x "
                                                            "one differs in %3)")
                                                 .arg(differing).arg(grabbed.width() * grabbed.height()).arg(blocky)));
    }

    // At a ratio between 1 and 2 (1.5 for a 150 % desktop) the 2x file is
    // scaled down to the screen's pixels, not the 1x file scaled up.
    void picturesBetweenOneAndTwo() {
        const pomfi::ui::Picture picture(QStringLiteral(":/pomfi/help-picture.png"));
        const QPixmap shown = picture.pixmap(1.5);
        QCOMPARE(shown.devicePixelRatio(), 1.5);
        const QSize pixels(245, 300);  // 163 x 200 at 1.5, rounded
        QCOMPARE(shown.size(), pixels);
        const QImage fromSharp = QImage(QStringLiteral(":/pomfi/help-picture@2x.png"))
                                     .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage fromBlocky = QImage(QStringLiteral(":/pomfi/help-picture.png"))
                                      .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const qsizetype total = pixels.width() * pixels.height();
        QCOMPARE(DifferingPixels(shown.toImage(), fromSharp), 0);
        QVERIFY(DifferingPixels(shown.toImage(), fromBlocky) > total / 4);
    }

    // The window icon at 32 x 32 on this screen is the 64-pixel rendering,
    // not the 32-pixel icon doubled.
    void windowIcon_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("rendering");
        QTest::newRow("32 at 2x") << 32 << QStringLiteral(":/pomfi/hicolor/icon-64.png");
        QTest::newRow("24 at 2x") << 24 << QStringLiteral(":/pomfi/hicolor/icon-48.png");
        QTest::newRow("128 at 2x") << 128 << QStringLiteral(":/pomfi/hicolor/icon-256.png");
    }
    void windowIcon() {
        QFETCH(int, size);
        QFETCH(QString, rendering);
        Form1 form;
        const QPixmap icon = form.windowIcon().pixmap(QSize(size, size), form.devicePixelRatioF());
        QCOMPARE(icon.deviceIndependentSize(), QSizeF(size, size));
        QCOMPARE(DifferingPixels(icon.toImage(), QImage(rendering)), 0);
    }
};

QTEST_MAIN(HiDpiTest)
#include "hidpi_test.moc"
