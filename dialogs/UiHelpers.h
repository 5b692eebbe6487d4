#pragma once
// Small pieces the core's windows share: upper-case input, the "#" password character, the
// hourglass, the colour box, and message boxes that tests can replace.
#include "data/MainDataSeams.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDateTime>
#include <QStyledItemDelegate>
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

// Rows of a list tall enough for the dots and accents over capitals ("Öffentlichkeitsarbeit"):
// some fonts draw them above their ascent, and a row of the font's height cuts them off. The
// text stays centred in the taller row.
class TAccentRoomDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // How far the accents of capitals reach above the ascent of the font (0 when they do not).
    static int AccentOverhang(const QFont &Font);
};

// An "HH:MM" field: four digit places around a fixed colon; typed digits replace the ones
// under the cursor, so a full field such as "08:00" takes a new time typed over it.
void SetTimeFieldMask(QLineEdit *Edit);

class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;
};

// A question with the answers Yes and No (or Cancel); true for Yes.
using TQuestionHook = std::function<bool(TMessageType Type, const QString &Text)>;

// The four answers of a question in a cascade of deletions.
enum TCascadeAnswer { caYes, caNo, caAbort, caAll };
using TCascadeAsker = std::function<TCascadeAnswer(const QString &Text)>;
// The confirmation box with the buttons Yes, No, Abort and All (Escape is Abort).
TCascadeAnswer AskCascadeBox(QWidget *Parent, const QString &Text);

// The locale's short date and its time of day with seconds (the support reads them in the debug
// memo and the problem report).
QString DateTimeText(const QDateTime &Value);

// Whether a colour is dark (red + green + blue below 384): text in it wants a light background.
bool CheckColBright(const QColor &Col);
// The hatch of a person's pattern number (0..5, taken modulo 6): horizontal, vertical, forward
// diagonal, backward diagonal, cross, diagonal cross.
Qt::BrushStyle PersonHatch(int Style);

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
