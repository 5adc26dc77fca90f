// What the window test suites share.
#pragma once

#include <QMetaType>
#include <QString>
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

}  // namespace pomfi::ui::test
