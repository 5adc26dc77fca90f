// What the window test suites share.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QMetaType>
#include <QString>
#include <QWidget>
#include <initializer_list>
#include <string>

Q_DECLARE_METATYPE(std::string)

namespace pomfi::ui::test {

// A string of exactly these UTF-16 units, lone surrogates included.
inline QString Units(std::initializer_list<char16_t> units) {
    QString s;
    for (char16_t u : units) s.append(QChar(u));
    return s;
}

// The control of `window` named `name`; the test ends when there is none.
template <typename T = QWidget>
T* Child(QWidget* window, const char* name) {
    T* w = window->findChild<T*>(QLatin1String(name));
    if (!w) qFatal("no control %s", name);
    return w;
}

// Lets a window's pending deletion happen.
inline void ProcessDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace pomfi::ui::test
