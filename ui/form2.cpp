/*
 * Builds the help window: a white window of fixed size with a picture, a box holding HelpText and
 * a Close button also bound to Escape. The Close button only hides the window, so it can come back
 * as it was. The close box instead emits closing and deletes the window later, so whoever holds a
 * pointer to it must drop it on that signal or hold it in a guarded pointer.
 */
#include "form2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>

#include "access.h"
#include "author.h"
#include "boxtext.h"
#include "look.h"

using namespace pomfi::ui;

std::string Form2::HelpText() {
    // Built once, on the first call, as a function-local static; each call returns a copy of it.
    static const std::string text = std::string() +
        "Pomfi can translate the following characters:\r\n"
        "\tA-Z Upper Case\r\n"
        "\ta-z Lower Case\r\n"
        "\t0-9 \r\n"
        "\tand . , ? ! : ; + - _ = ( ) \\ / \" * @\r\n"
        "\r\n"
        "When translating Pomfi's Words from \"English\" to \"Pomfi\", you may notice some extra characters. "
        "This is because each letter Pomfi speaks is represented by 3 letters.\r\n"
        "\t(For example, A = Mmm and a = mmm)\r\n"
        "\r\n"
        "When Decoding Pomfi's Speech from Web pages, he will do just fine, so long as you dont add any extra "
        "characters. If the code on the web page contains any characters that are not listed above, then you may "
        "have to remove these from the translation.\r\n"
        "\r\n"
        "(For example, if the web page wrote \"Fmpmfpmfffmm mfffmm pmfppfmmfmmmfmpmppmpm ppfppp pffppffmffmpmpp "
        "42.\" Translated this reads \"This is located on route 42.\")\r\n"
        "\r\n"
        "Please email me if you find any problem this program, along with the string you tried to translate and "
        "the output you got from it.\r\n"
        "\r\n"
        "\tEmail: \t" + kAuthorEmail + "\r\n"
        "\tWeb:\t" + kAuthorWeb + "\r\n";
    return text;
}

Form2::Form2(QWidget* parent) : QWidget(parent, Qt::Window) {
    ReportAsWindow(*this);
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Pomfi Says....Fppmfpmmmfmp mmmpffmpp ffmppffmf pmfppfppfpmpmffpppmfm mmmfmp?"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(720, 264);
    setFont(InterfaceFont());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xFF));
    setPalette(palette);
    setAutoFillBackground(true);

    // Created back to front: the picture lies behind the help box where they overlap.
    Picture1 = new PictureBox(Picture(QStringLiteral(":/pomfi/help-picture.png")), this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->move(7, 63);
    Picture1->setFocusPolicy(Qt::NoFocus);
    // The picture takes the system's base and text colours, not the window's white, so it matches
    // the desktop's text areas.
    const QPalette system = QApplication::palette();
    QPalette pictureColours = Picture1->palette();
    pictureColours.setColor(QPalette::Window, system.color(QPalette::Base));
    pictureColours.setColor(QPalette::WindowText, system.color(QPalette::Text));
    Picture1->setPalette(pictureColours);
    // Filling the background paints that base colour over the whole label, including any part that
    // the image does not cover.
    Picture1->setAutoFillBackground(true);

    Text1 = MakeBox(*this, QStringLiteral("Text1"), QRect(168, 14, 540, 204), BoxFont(14.25));
    // Only the face colour is given here; the colour of the text is left to ColourBox.
    ColourBox(*Text1, QColor(0xE0, 0xE0, 0xE0));
    ShowInBox(*Text1, HelpText());
    Text1->setAccessibleName(QStringLiteral("Help"));

    Command1 = MakeButton(*this, QStringLiteral("Command1"), QStringLiteral("Close"), QRect(630, 224, 78, 29),
                          QColor(0xFF, 0xFF, 0xFF));
    connect(Command1, &QPushButton::clicked, this, &Form2::Command1_Click);
    AddShortcut(*Command1, {Qt::Key_Escape});

    // Close comes before the help text in tab order, and it is Close that takes the focus at the
    // end.
    setTabOrder(Command1, Text1);
    UseFusionStyle(*this);
    UseButtonKeys(*this);
    Command1->setFocus();
}

void Form2::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closing();
    // deleteLater waits until control is back in the event loop, so the window is not destroyed
    // while its own close event is still being handled; Form1's QPointer then clears itself.
    deleteLater();
}

// Only hides: the window keeps its text and scroll position for the next time help is asked for.
void Form2::Command1_Click() { hide(); }
