// The look the two windows share: style, fonts and colours of their controls.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

#include <QGroupBox>
#include <QLabel>

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace pomfi::ui {

// Gives `window` and everything in it the Fusion style, which paints a push
// button's raised face in the palette's button colour.
void UseFusionStyle(QWidget& window);

// The font of captions on buttons and frames.
QFont InterfaceFont();

// The fixed font of the text boxes: Courier New, which resolves to the
// metric-compatible Liberation Mono where Courier New itself is missing.
QFont BoxFont(qreal pointSize);

// A captioned frame filled with its palette's window colour, drawn as an
// etched line around it with the caption cut into the top line.
class FrameBox : public QGroupBox {
public:
    FrameBox(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A raised push button at `rect` whose face is painted in `face`. It is
// never a default button, so Enter is left to the control that has the focus.
QPushButton* MakeButton(QWidget& parent, const QString& name, const QString& caption, const QRect& rect,
                        const QColor& face);

// A multi-line box at `rect` in `font` with an always-present vertical scroll
// bar, word wrap, tab stops every eight characters and Tab moving the focus.
QPlainTextEdit* MakeBox(QWidget& parent, const QString& name, const QRect& rect, const QFont& font);

// Sets the colours of the box's face and, when valid, of its text. Without a
// text colour the box takes the desktop's, as long as it reads on the face.
// Selected text keeps the desktop's colour, on the desktop's selection colour
// taken as far from it as reading needs.
void ColourBox(QPlainTextEdit& box, const QColor& face, const QColor& text = QColor());

// ---------------------------------------------------------------- colours

// The least contrast of text and of a scroll bar's thumb against what lies
// behind them (WCAG 2: 4.5:1 for text, 3:1 for the parts of a control).
inline constexpr double kTextContrast = 4.5;
inline constexpr double kControlContrast = 3.0;

// The contrast ratio of two colours, from 1 (the same luminance) to 21 (black
// and white), from their relative luminance as WCAG 2 defines it.
double ContrastRatio(const QColor& a, const QColor& b);

// The colour of text on `background`: `preferred` where it reaches
// kTextContrast there, else black or white, whichever contrasts more.
QColor TextColourOn(const QColor& background, const QColor& preferred);

// `colour`, or else the least blend of it with black or white (the end that
// lies farther from `other`) that reaches a contrast of `ratio` with `other`.
QColor ApartFrom(const QColor& other, const QColor& colour, double ratio);

// ---------------------------------------------------------------- pictures

// One of the program's pictures in two renderings: the file at `path` and the
// twice as large "@2x" file beside it, for screens of a device pixel ratio
// above 1.
class Picture {
public:
    explicit Picture(const QString& path);

    // The size in device-independent pixels: that of the 1x file.
    QSize size() const { return size_; }

    // The rendering for a device pixel ratio of `ratio`: the 1x file at 1 or
    // below, the 2x file at 2, the 2x file smoothly scaled down in between.
    QPixmap pixmap(qreal ratio) const;

private:
    QString path_;
    QSize size_;
    mutable QPixmap between_;  // the last rendering made for a ratio between 1 and 2
};

// A picture box sized to its picture, with no border. pixmap() is the 1x
// rendering; what is drawn is the rendering for the screen the box is on.
class PictureBox : public QLabel {
public:
    PictureBox(const Picture& picture, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Picture picture_;
};

// The window icon: the 16-colour 32 x 32 icon, and the smooth renderings of
// the same drawing in the other sizes a desktop asks for, 16 to 256.
QIcon WindowIcon();

}  // namespace pomfi::ui
