// Marks on a text box for what a translation of its text could not carry
// over: a wavy underline under each such character or run of letters, with a
// tooltip that names it, and a summary in the box's accessible description.
#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pomfi.h"

class QPlainTextEdit;

namespace pomfi::ui {

class UntranslatableMarks final : public QObject {
    Q_OBJECT

public:
    using Direction = pomfi::UntranslatableFinder::Direction;

    // Watches `box`: the marks go when its text changes, and follow scrolling.
    explicit UntranslatableMarks(QPlainTextEdit& box);
    ~UntranslatableMarks() override;

    // Marks what a translation of the box's text in `direction` cannot carry
    // over, replacing the marks before. The text is read from the box's
    // document as it is needed, never copied whole: only the part in view (and
    // a margin around it) is marked at a time, and the rest as it scrolls into
    // view. The whole text is counted after the command returns, a slice at a
    // time between events; then the count and the box's accessible
    // description are up to date and summarised() is emitted. The box's text,
    // cursor, selection, scroll position, undo history and modified state stay
    // as they are.
    void Show(Direction direction);

    // Removes the marks.
    void Clear();

    // How many places the whole text has (0 when nothing is marked or the
    // count is not done yet).
    std::uint64_t count() const { return count_; }

    // The tooltip of the mark over the character at `position` (a position in
    // the box's document), or the empty text when there is none.
    QString toolTipAt(int position) const;

    // The underline colour: a yellow that stands out from the box's teal.
    static QColor Colour();

    struct Mark {
        int from, to;  // document positions
        QString tip;
    };

signals:
    void summarised();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:

    void MarkVisible();
    void Summarise();
    void SetDescription(const QString& summary);

    QPlainTextEdit& box_;
    QWidget* viewport_;
    bool shown_ = false;
    bool describing_ = false;      // the description holds the summary
    Direction direction_ = Direction::ToPomfi;
    std::uint64_t count_ = 0;
    QString baseDescription_;      // the description the box had before
    int markedFrom_ = 0, markedTo_ = 0;  // the part of the text marked now
    std::vector<Mark> marks_;      // in it, in order
    std::unique_ptr<pomfi::UntranslatableFinder> summary_;  // counting the whole text
    qsizetype summarised_ = 0;     // units of it counted
    std::uint64_t summarisedChars_ = 0;  // the characters in them
    std::optional<pomfi::Untranslatable> first_;  // the first place, with its character as the box has it
    QTimer summaryTimer_;
};

}  // namespace pomfi::ui
