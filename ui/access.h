// Keyboard and screen-reader access to the windows: shortcuts for the
// commands, Return and Enter on a focused button, a ring around the button
// that has the keyboard focus, and what assistive technology is shown.
#pragma once

#include <QKeySequence>
#include <QList>

class QAbstractButton;
class QWidget;

namespace pomfi::ui {

// Clicks `button` whenever one of `keys` is pressed anywhere in its window,
// unless the focused control takes that key itself, and gives the button the
// tool tip "<caption> (<first key>)", which also serves as its accessible
// description.
void AddShortcut(QAbstractButton& button, const QList<QKeySequence>& keys);

// For every button in `window` that can take the focus: Return and Enter
// press it as Space does, and a ring is drawn around it while it has the
// focus, unless the mouse gave it the focus (directly, or by the click that
// opened or brought back its window) and no key has been pressed since.
// Call once all the window's buttons exist.
void UseButtonKeys(QWidget& window);

// Makes `window` report the role of a window to assistive technology (a
// plain widget reports a filler), listing only the children that are not kept
// out of reach by HideFromAccessibility.
void ReportAsWindow(QWidget& window);

// Keeps `widget` out of reach of assistive technology: its window does not
// list it, it has no name and it offers no action.
void HideFromAccessibility(QWidget& widget);

}  // namespace pomfi::ui
