#include "access.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleHintReturnMask>
#include <QStyleOption>

namespace pomfi::ui {

namespace {

// ---------------------------------------------------------------- focus ring

// How far the ring reaches out from the button's edge, and its two bands: a
// dark one against the button and a light one outside it, so that it shows
// on dark and light surroundings alike.
constexpr int kRingWidth = 3;
const QColor kRingDark(0x10, 0x10, 0x10);
const QColor kRingLight(0xFF, 0xFF, 0xFF);

// Places a focus frame kRingWidth pixels around its widget and lets it paint
// only that band, above every sibling.
class RingStyle : public QProxyStyle {
public:
    RingStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin) return kRingWidth;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_FocusFrame_AboveWidget) return 1;
        if (hint == SH_FocusFrame_Mask && option) {
            if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData)) {
                mask->region = QRegion(option->rect) -
                               option->rect.adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth);
            }
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A focus frame is left out of the accessible tree by Qt itself.
class FocusRing : public QFocusFrame {
public:
    explicit FocusRing(QWidget* parent) : QFocusFrame(parent) {
        static QPointer<RingStyle> style;
        if (!style) {
            style = new RingStyle;
            style->setParent(qApp);
        }
        setStyle(style);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), kRingLight);
        painter.fillRect(rect().adjusted(1, 1, -1, -1), kRingDark);
    }
};

// Whether the user's latest press was a key rather than a mouse button, over
// the whole program: a window that opens at a key, or comes back after one,
// shows the ring on the button that gets the focus.
class LastPress : public QObject {
public:
    static bool WasKey() { return instance().key_; }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        // A key that runs a shortcut comes as an override request and no press.
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: key_ = true; break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress: key_ = false; break;
        default: break;
        }
        return false;
    }

    static LastPress& instance() {
        static QPointer<LastPress> tracker;
        if (!tracker) {
            tracker = new LastPress;
            tracker->setParent(qApp);
            qApp->installEventFilter(tracker);
        }
        return *tracker;
    }

private:
    bool key_ = false;
};

// Return and Enter on the watched buttons, and the ring that follows the focus
// among them.
class ButtonKeys : public QObject {
public:
    explicit ButtonKeys(QWidget& window) : QObject(&window), window_(window) { LastPress::instance(); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Not a button any more while it is being destroyed.
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button) return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            showRing(button, true);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                // One press a stroke, as Space gives: a held key does not repeat it.
                if (!key->isAutoRepeat()) button->click();
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason: showRing(button, true); break;
            case Qt::MouseFocusReason: showRing(button, false); break;
            default: showRing(button, LastPress::WasKey()); break;
            }
            break;
        case QEvent::FocusOut:
            if (ring_) ring_->setWidget(nullptr);
            break;
        default: break;
        }
        return false;
    }

private:
    void showRing(QAbstractButton* button, bool byKeyboard) {
        if (!byKeyboard) {
            if (ring_) ring_->setWidget(nullptr);
            return;
        }
        if (!ring_) ring_ = new FocusRing(&window_);
        ring_->setWidget(button);
    }

    QWidget& window_;
    QPointer<FocusRing> ring_;  // made at the first keyboard focus, after the window has its style
};

// ---------------------------------------------------------------- assistive technology

const char* const kAccessProperty = "pomfiAccess";
enum class Access { Window = 1, Hidden = 2 };

bool IsHidden(const QObject* object) {
    return object->property(kAccessProperty).toInt() == int(Access::Hidden);
}

// A top-level window that lists the children assistive technology may reach.
class WindowInterface : public QAccessibleWidget {
public:
    explicit WindowInterface(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return int(children().size()); }

    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> list = children();
        if (index < 0 || index >= list.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(list[index]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        return int(children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    // The child widgets Qt itself would list, less the hidden ones.
    QList<QWidget*> children() const {
        QList<QWidget*> list;
        for (QObject* object : widget()->children()) {
            auto* w = qobject_cast<QWidget*>(object);
            if (w && !w->isWindow() && !qobject_cast<QFocusFrame*>(w) && !qobject_cast<QMenu*>(w) &&
                !IsHidden(w))
                list.append(w);
        }
        return list;
    }
};

// A widget kept out of reach: no name, no role, no action.
class HiddenInterface : public QAccessibleWidget {
public:
    explicit HiddenInterface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QString text(QAccessible::Text) const override { return {}; }
    QStringList actionNames() const override { return {}; }
    void doAction(const QString&) override {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    switch (Access(object->property(kAccessProperty).toInt())) {
    case Access::Window: return new WindowInterface(widget);
    case Access::Hidden: return new HiddenInterface(widget);
    }
    return nullptr;
}

// Marks `widget` for the factory, and drops an interface made for it before,
// so that the next query makes the right one.
void SetAccess(QWidget& widget, Access access) {
    static const bool installed = (QAccessible::installFactory(Factory), true);
    (void)installed;
    widget.setProperty(kAccessProperty, int(access));
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget);
    const bool right = access == Access::Window ? dynamic_cast<WindowInterface*>(made) != nullptr
                                                : dynamic_cast<HiddenInterface*>(made) != nullptr;
    if (made && !right) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace

void AddShortcut(QAbstractButton& button, const QList<QKeySequence>& keys) {
    auto* shortcut = new QShortcut(button.window());
    shortcut->setKeys(keys);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &button, &QAbstractButton::click);
    button.setToolTip(QStringLiteral("%1 (%2)").arg(button.text(), keys.value(0).toString(QKeySequence::NativeText)));
}

void UseButtonKeys(QWidget& window) {
    auto* keys = new ButtonKeys(window);
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->focusPolicy() & Qt::TabFocus) button->installEventFilter(keys);
}

void ReportAsWindow(QWidget& window) { SetAccess(window, Access::Window); }

void HideFromAccessibility(QWidget& widget) { SetAccess(widget, Access::Hidden); }

}  // namespace pomfi::ui
