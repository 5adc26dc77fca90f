// The Pomfi Translator: shows the main window and ends when it closes.
#include <QApplication>

#include "command_line.h"
#include "form1.h"
#include "look.h"

int main(int argc, char* argv[]) {
    // --help and --version work without a display.
    if (const auto status = pomfi::ui::AnswerInformationOptions(argc, argv)) return *status;
    QApplication app(argc, argv);
    if (const auto status = pomfi::ui::RejectArguments(QCoreApplication::arguments())) return *status;
    QApplication::setApplicationName(QStringLiteral("Pomfi Translator"));
    QApplication::setApplicationVersion(QStringLiteral(POMFI_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.pomfi_translator"));
    QApplication::setWindowIcon(pomfi::ui::WindowIcon());
    // Only the main window's closing ends the program, whatever other windows show.
    QApplication::setQuitOnLastWindowClosed(false);

    Form1 form;
    QObject::connect(&form, &Form1::closed, &app, &QCoreApplication::quit);
    form.show();
    return QApplication::exec();
}
