/*
 * Handles the translator's command line in two passes with one option set.
 * AnswerInformationOptions works on the raw argv and answers --help or --version. RejectArguments
 * checks the list that QApplication leaves after taking its own options. Each pass builds a fresh
 * Parser, so no parse carries state into the next. Output goes through stdio, and a failed write
 * becomes exit status 1.
 */
#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pomfi::ui {
namespace {

constexpr char kUsage[] =
    "Usage: pomfi-translator [OPTION]...\n"
    "Open the Pomfi Translator's window, which translates text into Pomfi text\n"
    "and back.\n"
    "\n"
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "The options of every Qt program, such as -platform NAME, work as well.\n"
    "See pomfi-translator(1) for the window and its keys, and pomfi(1) for the\n"
    "same translation as a command-line filter.\n";

constexpr char kVersion[] = "pomfi-translator (Pomfi Translator) " POMFI_VERSION "\n";

// The options are members beside the parser because isSet is asked with the same option objects
// that were added.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineOption version{QStringLiteral("version")};

    Parser() {
        // -platform is one option, as Qt reads it, not -p -l -a ...
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(help);
        parser.addOption(version);
    }
};

// Flushing at once makes a write error, such as a closed or full standard output, show up here and
// become status 1 instead of passing unnoticed at exit.
int Print(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "pomfi-translator: write error: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

std::optional<int> AnswerInformationOptions(int argc, const char* const argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    Parser p;
    // Qt's own options are unknown here, so unknown options are no error
    // yet; only whether help or the version is asked for counts.
    if (!p.parser.parse(arguments) && p.parser.unknownOptionNames().isEmpty()) return RejectArguments(arguments);
    // Help wins when both --help and --version are given.
    if (p.parser.isSet(p.help)) return Print(kUsage);
    if (p.parser.isSet(p.version)) return Print(kVersion);
    return std::nullopt;
}

std::optional<int> RejectArguments(const QStringList& arguments) {
    Parser p;
    QString problem;
    if (!p.parser.parse(arguments))
        problem = p.parser.errorText();
    else if (!p.parser.positionalArguments().isEmpty())
        problem = QStringLiteral("Unexpected argument '%1'.").arg(p.parser.positionalArguments().constFirst());
    // A positional argument counts only when parsing succeeded, and only the first one is named.
    if (problem.isEmpty()) return std::nullopt;
    std::fprintf(stderr, "pomfi-translator: %s Try 'pomfi-translator --help'.\n", qUtf8Printable(problem));
    return 2;
}

}  // namespace pomfi::ui
