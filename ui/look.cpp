/*
 * Gives the windows their shared look: Fusion with a scroll bar whose thumb stands out, fonts for
 * the interface and the boxes, etched frames, buttons and text boxes made with the same settings,
 * and pictures chosen by pixel density. Underneath are the sRGB relative luminance and the
 * contrast ratio (L1 + 0.05) / (L2 + 0.05). TextColourOn and ApartFrom use that ratio to keep
 * text, selections and thumbs readable on whatever palette the desktop gives. UseFusionStyle must
 * run after a window's children exist, since it styles only the children present at that time.
 */
#include "look.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace pomfi::ui {

namespace {

// Fusion, but with a scroll bar whose thumb stands out from its track: Fusion
// draws both in shades of the button colour, 1.4:1 to 2.3:1 apart under the
// light and dark palettes of Qt's GTK theme. The track is the
// palette's button colour and the thumb the palette's dark shade, taken
// farther from the track as needed; a little more when hovered or dragged.
class ScrollBarStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the Fusion style it wraps.
    ScrollBarStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // Only scroll bars are drawn here; every other control, and any option that is not a
        // slider option, goes to Fusion unchanged.
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QColor track = bar->palette.color(QPalette::Button);
        painter->fillRect(subControlRect(control, bar, SC_ScrollBarGroove, widget), track);
        // No thumb is drawn when the bar cannot scroll (maximum equal to minimum) or is disabled,
        // so only the track shows.
        if ((bar->subControls & SC_ScrollBarSlider) && bar->maximum > bar->minimum && (bar->state & State_Enabled)) {
            const bool active = (bar->activeSubControls & SC_ScrollBarSlider) &&
                                (bar->state & (State_MouseOver | State_Sunken));
            // Hovering or dragging the thumb asks for 1.5 more than kControlContrast, so ApartFrom
            // carries the dark shade further toward black or white.
            const QColor thumb = ApartFrom(track, bar->palette.color(QPalette::Dark),
                                           active ? kControlContrast + 1.5 : kControlContrast);
            const QRect slider = subControlRect(control, bar, SC_ScrollBarSlider, widget);
            const int inset = 2;
            // The thumb is narrowed by 2 pixels on each side across the bar, so a strip of track
            // shows along both of its long edges.
            const QRect inside = bar->orientation == Qt::Vertical ? slider.adjusted(inset, 0, -inset, 0)
                                                                  : slider.adjusted(0, inset, 0, -inset);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(thumb);
            painter->drawRoundedRect(QRectF(inside), 2, 2);
            painter->restore();
        }
        // Fusion draws the arrows.
        QStyleOptionSlider arrows = *bar;
        // Only the arrow buttons are left for Fusion, so it does not paint over the track and
        // thumb just drawn.
        arrows.subControls &= SC_ScrollBarAddLine | SC_ScrollBarSubLine;
        QProxyStyle::drawComplexControl(control, &arrows, painter, widget);
    }
};

}  // namespace

void UseFusionStyle(QWidget& window) {
    // Made once for the whole program and parented to the application object, which deletes them;
    // the QPointers tell whether they still exist.
    static QPointer<QStyle> fusion, scrollBars;
    if (!fusion) {
        fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        fusion->setParent(qApp);
        scrollBars = new ScrollBarStyle;
        scrollBars->setParent(qApp);
    }
    window.setStyle(fusion);
    // A widget's style does not pass on to its children.
    for (QWidget* child : window.findChildren<QWidget*>())
        child->setStyle(qobject_cast<QScrollBar*>(child) ? scrollBars.data() : fusion.data());
}

QFont InterfaceFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    // The style hint lets a sans-serif font stand in when the named family is missing.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont BoxFont(qreal pointSize) {
    QFont font(QStringLiteral("Courier New"));
    font.setPointSizeF(pointSize);
    font.setStyleHint(QFont::TypeWriter);
    // Fixed pitch is asked for as well, so any font that stands in keeps the columns aligned.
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
    // The frame's top edge runs through the middle of the caption's height.
    const int top = metrics.height() / 2;

    // Etched: a shadow line with a light line just inside it, one pixel apart.
    const QRect outer = rect().adjusted(0, top, -2, -2);
    // The outer rectangle stops two pixels short on the right and bottom, so the light copy drawn
    // one pixel lower and to the right still fits.
    painter.setPen(face.darker(150));
    painter.drawRect(outer);
    painter.setPen(face.lighter(135));
    painter.drawRect(outer.translated(1, 1));

    const QString caption = title();
    if (caption.isEmpty()) return;
    const int margin = 8;
    // The caption sits 8 pixels in, on a patch of the face colour 4 pixels wider than its text,
    // which hides the etched lines behind it.
    QRect label(margin, 0, metrics.horizontalAdvance(caption) + 4, metrics.height());
    painter.fillRect(label, face);
    // The palette's text colour is kept only if it reads well enough on the face; otherwise black
    // or white is used.
    painter.setPen(TextColourOn(face, palette().color(QPalette::WindowText)));
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, caption);
}

QPushButton* MakeButton(QWidget& parent, const QString& name, const QString& caption, const QRect& rect,
                        const QColor& face) {
    auto* button = new QPushButton(caption, &parent);
    button->setObjectName(name);
    button->setGeometry(rect);
    // Neither default nor auto-default, so no button is pressed by Enter just for being the
    // window's default.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, face);
    // Button text is black on every face colour, whereas the boxes choose a readable text colour.
    palette.setColor(QPalette::ButtonText, Qt::black);
    button->setPalette(palette);
    return button;
}

QPlainTextEdit* MakeBox(QWidget& parent, const QString& name, const QRect& rect, const QFont& font) {
    auto* box = new QPlainTextEdit(&parent);
    box->setObjectName(name);
    box->setGeometry(rect);
    box->setFont(font);
    // With the vertical bar always shown, the wrapping width does not change when the text starts
    // to need scrolling; horizontal scrolling is never needed because lines wrap at the widget's
    // width.
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tab moves the focus instead of typing; tab characters already in the text still line up
    // every eight space widths of this font.
    box->setTabChangesFocus(true);
    box->setTabStopDistance(8 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
    return box;
}

void ColourBox(QPlainTextEdit& box, const QColor& face, const QColor& text) {
    // Every colour the box draws text in is set here, so a later change of the
    // desktop palette leaves it readable.
    const QPalette desktop = QApplication::palette(&box);
    QPalette palette = box.palette();
    palette.setColor(QPalette::Base, face);
    palette.setColor(QPalette::Text, text.isValid() ? text : TextColourOn(face, desktop.color(QPalette::Text)));
    // For the active and the inactive groups alike, the selection keeps the desktop's
    // selected-text colour, and the highlight is moved until that text reaches kTextContrast on
    // it.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        const QColor selected = desktop.color(group, QPalette::HighlightedText);
        palette.setColor(group, QPalette::HighlightedText, selected);
        palette.setColor(group, QPalette::Highlight,
                         ApartFrom(selected, desktop.color(group, QPalette::Highlight), kTextContrast));
    }
    box.setPalette(palette);
}

// ---------------------------------------------------------------- colours

namespace {

double Luminance(const QColor& colour) {
    // Undoes the sRGB transfer curve on each channel in 0..1, then weights the linear channels by
    // their share of luminance.
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The result is always at least 1; black on white gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TextColourOn(const QColor& background, const QColor& preferred) {
    if (ContrastRatio(preferred, background) >= kTextContrast) return preferred;
    const QColor black(Qt::black), white(Qt::white);
    // Otherwise black or white, whichever contrasts more with the background; a tie goes to black.
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

QColor ApartFrom(const QColor& other, const QColor& colour, double ratio) {
    const QColor black(Qt::black), white(Qt::white);
    // The colour is moved toward black or white, whichever stands further from `other`, since that
    // direction can reach the higher ratio.
    const QColor end = ContrastRatio(black, other) >= ContrastRatio(white, other) ? black : white;
    const QColor from = colour.toRgb();
    // In steps of 1/64 of the way, on whole 8-bit channels, as the colour is painted.
    const int steps = 64;
    for (int step = 0; step < steps; ++step) {
        // The blend is rounded to whole channel values; at step 32, a channel going from 0 toward
        // 255 gives (0 × 32 + 255 × 32 + 32) / 64 = 128.
        const auto mix = [&](int a, int b) { return (a * (steps - step) + b * step + steps / 2) / steps; };
        const QColor blend(mix(from.red(), end.red()), mix(from.green(), end.green()), mix(from.blue(), end.blue()));
        if (ContrastRatio(blend, other) >= ratio) return blend;
    }
    // When no step up to 63/64 of the way reaches the ratio, the end colour itself is returned, as
    // the most contrast there is.
    return end;
}

// ---------------------------------------------------------------- pictures

namespace {

QString TwiceAsLarge(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

}  // namespace

// Only the image's size at 1x is read here, through QImageReader; it sets the widget size and the
// target of in-between scaling.
Picture::Picture(const QString& path) : path_(path), size_(QImageReader(path).size()) {}

QPixmap Picture::pixmap(qreal ratio) const {
    // QPixmap keeps what it loads from a file in QPixmapCache, so painting
    // loads nothing again; an "@2x" file comes with a device pixel ratio of 2.
    if (ratio <= 1) return QPixmap(path_);
    const QPixmap sharp(TwiceAsLarge(path_));
    // At a ratio of 2 or more the @2x file is used as it is, and at any ratio above 1 the plain
    // file stands in when there is no @2x file.
    if (ratio >= 2 || sharp.isNull()) return sharp.isNull() ? QPixmap(path_) : sharp;
    // Between 1 and 2 the @2x image is scaled to the 1x size times the ratio, so 100×50 at 1.5
    // gives 150×75, and between_ keeps the result until the target size changes.
    const QSize target = (QSizeF(size_) * ratio).toSize();
    if (between_.size() != target) {
        between_ = sharp.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        between_.setDevicePixelRatio(ratio);
    }
    return between_;
}

PictureBox::PictureBox(const Picture& picture, QWidget* parent) : QLabel(parent), picture_(picture) {
    // The label's own pixmap is the 1x one; paintEvent draws instead, at the widget's pixel ratio.
    setPixmap(picture_.pixmap(1));
    setFrameShape(QFrame::NoFrame);
    // Sized to the picture's 1x size, whatever pixel ratio it is later drawn at.
    resize(picture_.size());
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_.pixmap(devicePixelRatioF()));
}

QIcon WindowIcon() {
    // The 32-pixel icon is the first one added; each other size is added with its own size, so the
    // icon can offer the nearest one.
    QIcon icon(QStringLiteral(":/pomfi/icon-32.png"));
    for (int size : {16, 22, 24, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/pomfi/hicolor/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace pomfi::ui
