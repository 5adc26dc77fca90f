// The window program's command line: --help and --version, answered before
// any window system is needed, and a one-line error for every argument that
// neither they nor Qt's own options (-platform, -style, ...) account for.
#pragma once

#include <QStringList>

#include <optional>

namespace pomfi::ui {

// Prints the help or the version on standard output when the arguments ask
// for either, and returns the exit status; nothing otherwise.
std::optional<int> AnswerInformationOptions(int argc, const char* const argv[]);

// Given the arguments that QApplication has left after taking its own,
// reports the first problem on standard error and returns the exit status 2;
// nothing when there is none.
std::optional<int> RejectArguments(const QStringList& arguments);

}  // namespace pomfi::ui
