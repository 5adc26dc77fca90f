// The help window: what the program translates, how Pomfi text is built and
// how to reach the author.
#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class Form2 : public QWidget {
    Q_OBJECT

public:
    // A window without an owner, holding the help text afresh.
    explicit Form2(QWidget* parent = nullptr);

    // The help text as the engine reads it: seventeen lines, each ended by CR LF.
    static std::string HelpText();

signals:
    // The close box was used: the window is closing and will be destroyed.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void Command1_Click();

private:
    QLabel* Picture1;
    QPlainTextEdit* Text1;
    QPushButton* Command1;
};
