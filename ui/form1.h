// The main window: the input and output boxes and the commands that translate,
// copy, paste, clear and show help.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "boxtext.h"
#include "form2.h"
#include "look.h"

namespace pomfi::ui {
class UntranslatableMarks;
}

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QTextDocument;

class Form1 : public QWidget {
    Q_OBJECT

public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // The last Pomfi result: the text most recently produced by SpeakPomfi
    // (empty at start).
    const std::string& lastPomfi() const;
    // The last English result: the text most recently produced by
    // SpeakEnglish (empty at start).
    const std::string& lastEnglish() const;

    // The help window, or null while it does not exist.
    Form2* helpWindow() const { return help_; }

signals:
    // The window has closed; the program ends.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void Command1_Click();  // Speak Pomfi
    void Command2_Click();  // Speak English
    void Command3_Click();  // Copy
    void Command4_Click();  // Paste
    void Command5_Click();  // Clear
    void Command6_Click();  // Help
    void Command7_Click();  // Un-Pad the output box
    void Command8_Click();  // Pad the input box

private:
    // A last result is made when it is first read, from the input the command
    // kept: nothing in the window reads these fields, and making them at every
    // click would cost each translation a second pass over its text.
    // Both fields share the input when the two commands read the same text.
    struct LastResult {
        std::shared_ptr<const pomfi::ui::KeptInput> input;         // the input the command translated
        std::optional<std::uint64_t> inputEdit;                    // inputEdits_ once it was read whole
        mutable std::optional<std::string> text;                   // the result, once made
    };

    // Runs a translation command: `show` puts the translation of the input
    // box into the output box and keeps what it translated in `last`, or
    // shares what `other` keeps when that is the same text; the marks then
    // show what the translation in `direction` could not carry over.
    void Translate(LastResult& last, const LastResult& other,
                   void (*show)(const QTextDocument&, QPlainTextEdit&, pomfi::ui::KeptInput*),
                   pomfi::UntranslatableFinder::Direction direction);

    pomfi::ui::Picture background_;
    LastResult lastPomfi_{nullptr, std::nullopt, std::string()};
    LastResult lastEnglish_{nullptr, std::nullopt, std::string()};
    std::uint64_t inputEdits_ = 0;  // the changes to the input box's text so far
    QPointer<Form2> help_;
    pomfi::ui::UntranslatableMarks* marks_;  // on the input box, after each translation

    QGroupBox* Frame1;
    QGroupBox* Frame2;
    QPlainTextEdit* Text1;
    QPlainTextEdit* Text2;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command5;
    QPushButton* Command6;
    QPushButton* Command7;
    QPushButton* Command8;
};
