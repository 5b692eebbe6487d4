#pragma once
// Small pieces the core's windows share: upper-case input, the "#" password character, the
// hourglass, the colour box, and message boxes that tests can replace.
#include "data/MainDataSeams.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QValidator>

#include <functional>

class QLineEdit;

// Every typed or pasted letter becomes a capital.
class TUpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// The edit shows every character of its text as Character.
void SetPasswordCharacter(QLineEdit *Edit, QChar Character);

class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;
};

// A question with the answers Yes and No (or Cancel); true for Yes.
using TQuestionHook = std::function<bool(TMessageType Type, const QString &Text)>;

// Message box of the type with the program's title over Parent.
void ShowMessageBox(QWidget *Parent, TMessageType Type, const QString &Text);
// Question box; WithCancel offers Yes/Cancel instead of Yes/No.
bool AskQuestionBox(QWidget *Parent, TMessageType Type, const QString &Text, bool WithCancel = false);

// A drop-down list of the sixteen standard colours, each with its swatch, and an entry that
// opens the colour dialog for any other colour. The colour chosen is Colour().
class TColourBox : public QComboBox {
    Q_OBJECT
public:
    explicit TColourBox(QWidget *parent = nullptr);
    QColor Colour() const { return fColour; }
    void SetColour(const QColor &Colour);
    // The colour dialog of the custom entry; a test may replace it. An invalid colour cancels.
    std::function<QColor(const QColor &Current)> ChooseColour;

signals:
    void ColourChanged(const QColor &Colour);

private:
    void entryChosen(int index);
    int fCustomIndex = -1;
    QColor fColour;
};
