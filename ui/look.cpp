#include "look.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTextOption>

namespace pomfi::ui {

void UseFusionStyle(QWidget& window) {
    static QPointer<QStyle> fusion;
    if (!fusion) {
        fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        fusion->setParent(qApp);
    }
    window.setStyle(fusion);
    // A widget's style does not pass on to its children.
    for (QWidget* child : window.findChildren<QWidget*>()) child->setStyle(fusion);
}

QFont InterfaceFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont BoxFont(qreal pointSize) {
    QFont font(QStringLiteral("Courier New"));
    font.setPointSizeF(pointSize);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

FrameBox::FrameBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

void FrameBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const QColor face = palette().color(QPalette::Window);
    const int top = metrics.height() / 2;

    // Etched: a shadow line with a light line just inside it, one pixel apart.
    const QRect outer = rect().adjusted(0, top, -2, -2);
    painter.setPen(face.darker(150));
    painter.drawRect(outer);
    painter.setPen(face.lighter(135));
    painter.drawRect(outer.translated(1, 1));

    const QString caption = title();
    if (caption.isEmpty()) return;
    const int margin = 8;
    QRect label(margin, 0, metrics.horizontalAdvance(caption) + 4, metrics.height());
    painter.fillRect(label, face);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, caption);
}

QPushButton* MakeButton(QWidget& parent, const QString& name, const QString& caption, const QRect& rect,
                        const QColor& face) {
    auto* button = new QPushButton(caption, &parent);
    button->setObjectName(name);
    button->setGeometry(rect);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, face);
    palette.setColor(QPalette::ButtonText, Qt::black);
    button->setPalette(palette);
    return button;
}

QPlainTextEdit* MakeBox(QWidget& parent, const QString& name, const QRect& rect, const QFont& font) {
    auto* box = new QPlainTextEdit(&parent);
    box->setObjectName(name);
    box->setGeometry(rect);
    box->setFont(font);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->setTabChangesFocus(true);
    box->setTabStopDistance(8 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
    return box;
}

void ColourBox(QPlainTextEdit& box, const QColor& face, const QColor& text) {
    QPalette palette = box.palette();
    palette.setColor(QPalette::Base, face);
    if (text.isValid()) palette.setColor(QPalette::Text, text);
    box.setPalette(palette);
}

// ---------------------------------------------------------------- pictures

namespace {

QString TwiceAsLarge(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

}  // namespace

Picture::Picture(const QString& path) : size_(QImageReader(path).size()) {
    renderings_.addFile(path, size_);
    renderings_.addFile(TwiceAsLarge(path), size_ * 2);
}

QPixmap Picture::pixmap(qreal ratio) const { return renderings_.pixmap(size_, ratio); }

PictureBox::PictureBox(const Picture& picture, QWidget* parent) : QLabel(parent), picture_(picture) {
    setPixmap(picture_.pixmap(1));
    setFrameShape(QFrame::NoFrame);
    resize(picture_.size());
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_.pixmap(devicePixelRatioF()));
}

QIcon WindowIcon() {
    QIcon icon(QStringLiteral(":/pomfi/icon-32.png"));
    for (int size : {16, 22, 24, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/pomfi/hicolor/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace pomfi::ui
