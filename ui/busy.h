// What every command of the window shares around its own work: the busy
// cursor while it runs on a large text, a check that the memory it will need
// is there before it changes anything, and giving back what it freed.
#pragma once

#include <QtGlobal>
#include <cstddef>
#include <functional>

class QWidget;

namespace pomfi::ui {

// Commands on at least this many units show the busy cursor.
constexpr qsizetype kLargeUnits = qsizetype(1) << 18;

// Commands on at least this many units give back the memory they freed:
// going through the heap for it is worth it only for a large text.
constexpr qsizetype kGiveBackUnits = qsizetype(1) << 22;

// Runs `command` for `window` on texts of `units` UTF-16 units in all. When
// the command finds that it cannot have the memory it needs, or runs out of
// it all the same, a message box says so.
void RunCommand(QWidget& window, qsizetype units, const std::function<void()>& command);

// What RequireMemory throws; RunCommand takes it to mean that the command
// changed nothing.
struct NotEnoughMemory {};

// Throws NotEnoughMemory unless `bytes` more memory can be had now (asked for
// and given back at once, never touched). A command asks before it changes
// anything, for all it may take: the places where Qt runs out of memory in
// the middle of its work do not all fail cleanly.
void RequireMemory(std::size_t bytes);

// Gives the memory that the heap holds free back to the system.
void GiveBackFreeMemory();

// The memory a document may take for a text of `units` UTF-16 units in
// `lines` lines: its text, which grows by doubling, and the bookkeeping of
// each line (blocks, layout, undo steps).
std::size_t DocumentBytes(qsizetype units, qsizetype lines);

}  // namespace pomfi::ui
