// The Pomfi Translator: shows the main window and ends when it closes.
#include <QApplication>

#include "form1.h"
#include "look.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pomfi Translator"));
    QApplication::setApplicationVersion(QStringLiteral(POMFI_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.PomfiTranslator"));
    QApplication::setWindowIcon(pomfi::ui::WindowIcon());
    // Only the main window's closing ends the program, whatever other windows show.
    QApplication::setQuitOnLastWindowClosed(false);

    Form1 form;
    QObject::connect(&form, &Form1::closed, &app, &QCoreApplication::quit);
    form.show();
    return QApplication::exec();
}
