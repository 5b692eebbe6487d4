/*
 * Edits a working week as seven text fields and keeps their sum. Times are counted in ticks of
 * 10000 per hour; the data module's setting decides whether fields show minutes or hundredths of
 * an hour. SetTimes formats ticks into the fields, each edit runs through fieldChanged, which
 * parses all fields, updates the total and emits Changed, and GetTimes parses them again with
 * error messages. Formatter and parser rely on the same fixed layout of two hour digits, a
 * separator and the fraction.
 */
#include "views/WeekPlanFrame.h"

#include "base/Conversions.h"
#include "base/FormatText.h"
#include "data/MainData.h"
#include "views/ViewStrings.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>

#include <cmath>

namespace {

// One character more than "HH:MM", so a third decimal can be typed and then reported instead of
// being cut off silently.
constexpr int FieldLength = 6;

// A part of a field: its digits as a number; anything else in it makes it no number (0).
int digitsValue(const QString &part, bool *isNumber = nullptr)
{
    int value = 0;
    bool ok = !part.isEmpty();
    for (const QChar c : part) {
        if (!c.isDigit()) {
            ok = false;
            break;
        }
        // Cannot overflow here, as the callers pass at most three characters.
        value = value * 10 + c.digitValue();
    }
    if (isNumber)
        *isNumber = ok;
    return ok ? value : 0;
}

// Without a data module the fields use hours and minutes.
bool industrie() { return DataMain && DataMain->UseIndustrieMinutes; }

} // namespace

// Reads by position: places 0 and 1 are hours, from 3 on the fraction. The character at place 2 is
// not examined. Texts of up to four characters return the default result without an error.
TWeekFieldValue ParseWeekPlanTime(const QString &Text, bool IndustrieMinutes)
{
    TWeekFieldValue result;
    if (Text.length() <= 4)
        return result;
    QString s = Text;
    // Blanks count as zeros, so " 8:3 " is read as 08:30.
    for (const int place : {0, 1, 3, 4})
        if (place < s.length() && s[place] == QLatin1Char(' '))
            s[place] = QLatin1Char('0');
    const int hours = digitsValue(s.left(2));
    const QString fractionText = s.mid(3, 3);
    const int fraction = digitsValue(fractionText);
    qint64 ticks = 0;
    if (IndustrieMinutes) {
        // Hundredths: a third digit would be read as hundredths too ("08.505" as 13.05 hours).
        if (fractionText.length() >= 3 && fractionText[2].isDigit())
            result.Error = TWeekFieldError::Decimals;
        ticks = hours * 10000LL + fraction * 100LL;
    } else {
        if (fraction > 59)
            result.Error = TWeekFieldError::Minutes;
        // Adding 0.5 before truncating rounds to the nearest tick: 40 minutes are 6666.67 and
        // become 6667, so 08:40 gives 86667.
        ticks = hours * 10000LL + static_cast<qint64>(std::trunc(fraction * 10000.0 / 60 + 0.5));
    }
    // An earlier error is kept, so the message names the first cause.
    if (result.Error == TWeekFieldError::None && ticks > TicksPerDay)
        result.Error = TWeekFieldError::Above24;
    result.Ticks = result.Error == TWeekFieldError::None ? static_cast<int>(ticks) : 0;
    return result;
}

QString FormatWeekPlanField(qint64 Ticks, bool IndustrieMinutes)
{
    QString s = Time100MinToStr(IndustrieMinutes, Ticks).right(5);
    for (const int place : {0, 3, 4})
        if (place < s.length() && s[place] == QLatin1Char(' '))
            s[place] = QLatin1Char('0');
    return s;
}

// ---- The overtyping edit

TWeekPlanEdit::TWeekPlanEdit(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(FieldLength);
    setText(QStringLiteral("00:00"));
    setAlignment(Qt::AlignCenter);
}

// Typing replaces the character under the cursor, which keeps the separator and the digits in
// their places.
void TWeekPlanEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    const bool printable = typed.length() == 1 && typed[0].isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!printable) {
        QLineEdit::keyPressEvent(event); // Backspace, arrows, copy and paste work as usual
        return;
    }
    const QChar c = typed[0];
    if (hasSelectedText()) {
        if (c.isDigit() || c == QLatin1Char(':'))
            QLineEdit::keyPressEvent(event);
        event->accept();
        return;
    }
    const int pos = cursorPosition();
    QString s = text();
    if (pos < s.length()) {
        s[pos] = c;
        setText(s);
        // setText moves the cursor to the end, so it has to be put back behind the new character.
        setCursorPosition(pos + 1);
    } else if (s.length() < maxLength()) {
        QLineEdit::keyPressEvent(event);
    }
    // Accepted even if nothing was inserted, so the key does not travel on to the parent.
    event->accept();
}

// ---- The frame

TFrameWeekPlan::TFrameWeekPlan(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameWeekPlan"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    TWeekPlanEdit **edits[7] = {&MaskEditMo, &MaskEditDi, &MaskEditMi, &MaskEditDo,
                                &MaskEditFr, &MaskEditSa, &MaskEditSo};
    const char *names[7] = {"MaskEditMo", "MaskEditDi", "MaskEditMi", "MaskEditDo",
                            "MaskEditFr", "MaskEditSa", "MaskEditSo"};
    const int fieldWidth = QFontMetrics(font()).horizontalAdvance(QStringLiteral("000:000")) + 12;
    for (int i = 0; i < 7; ++i) {
        auto *label = new QLabel(ViewText::WeekDayLetters.mid(i * 2, 2), this);
        label->setAlignment(Qt::AlignCenter);
        auto *edit = new TWeekPlanEdit(this);
        edit->setObjectName(QString::fromLatin1(names[i]));
        edit->setFixedWidth(fieldWidth);
        connect(edit, &QLineEdit::textChanged, this, &TFrameWeekPlan::fieldChanged);
        *edits[i] = edit;
        grid->addWidget(label, 0, i);
        grid->addWidget(edit, 1, i);
    }
    auto *totalLabel = new QLabel(ViewText::PlanWeekTotal, this);
    EditTextTo = new QLineEdit(this);
    EditTextTo->setObjectName(QStringLiteral("EditTextTo"));
    EditTextTo->setReadOnly(true);
    EditTextTo->setFocusPolicy(Qt::NoFocus);
    EditTextTo->setAlignment(Qt::AlignRight);
    EditTextTo->setFixedWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000:00")) + 16);
    grid->addWidget(totalLabel, 0, 7);
    grid->addWidget(EditTextTo, 1, 7);
    grid->setColumnStretch(8, 1);
    // Must come last: it calls fieldChanged, which writes to EditTextTo and reads all seven
    // fields.
    SetTimes(0, 0, 0, 0, 0, 0, 0);
}

std::array<TWeekPlanEdit *, 7> TFrameWeekPlan::fields() const
{
    return {MaskEditMo, MaskEditDi, MaskEditMi, MaskEditDo, MaskEditFr, MaskEditSa, MaskEditSo};
}

void TFrameWeekPlan::SetTimes(int Mon, int Die, int Mit, int Don, int Fre, int Sam, int Son)
{
    const int values[7] = {Mon, Die, Mit, Don, Fre, Sam, Son};
    const auto edits = fields();
    const bool ind = industrie();
    for (int i = 0; i < 7; ++i) {
        // Blocks the seven single change signals; one call of fieldChanged at the end then gives
        // one total and one Changed.
        const QSignalBlocker block(edits[i]);
        edits[i]->setText(FormatWeekPlanField(values[i], ind));
    }
    fieldChanged();
}

// Writes all seven values even when it returns false, with 0 for a faulty field. Error may be
// null.
bool TFrameWeekPlan::GetTimes(int &Mon, int &Die, int &Mit, int &Don, int &Fre, int &Sam, int &Son,
                              QString *Error) const
{
    int *values[7] = {&Mon, &Die, &Mit, &Don, &Fre, &Sam, &Son};
    const auto edits = fields();
    const bool ind = industrie();
    bool ok = true;
    for (int i = 0; i < 7; ++i) {
        const TWeekFieldValue v = ParseWeekPlanTime(edits[i]->text(), ind);
        *values[i] = v.Ticks;
        // Only the first faulty day supplies the message and gets the focus; later fields are
        // still converted.
        if (v.Error == TWeekFieldError::None || !ok)
            continue;
        ok = false;
        const QString *format = v.Error == TWeekFieldError::Minutes    ? &ViewText::PlanBadMinutes
                                : v.Error == TWeekFieldError::Decimals ? &ViewText::PlanBadDecimals
                                                                       : &ViewText::PlanAbove24;
        if (Error)
            *Error = FormatText(*format, {ViewText::PlanWeekDayNames[i], edits[i]->text()});
        edits[i]->setFocus();
        edits[i]->selectAll();
    }
    return ok;
}

// A field that is faulty or half typed counts as 0 in the total, without a message while typing.
void TFrameWeekPlan::fieldChanged()
{
    const bool ind = industrie();
    qint64 total = 0;
    for (TWeekPlanEdit *edit : fields())
        total += ParseWeekPlanTime(edit->text(), ind).Ticks;
    Total = static_cast<int>(total);
    EditTextTo->setText(Time100MinToStr(ind, Total).trimmed());
    emit Changed();
}
