#pragma once
// The seven-field week editor the planner's wizards share: one target duration per weekday,
// Monday first, typed over the shown text ("08:30", or "08.50" in decimal hours), with the
// week's total. Main thread only.
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <array>

// Why a week field is refused.
enum class TWeekFieldError {
    None,
    Minutes,  // minutes above 59
    Decimals, // a third decimal digit
    Above24   // more than 24:00
};

struct TWeekFieldValue {
    int Ticks = 0;
    TWeekFieldError Error = TWeekFieldError::None;
};

// A week field's text as a duration: a text of four characters or less is 0; blanks at places
// 1, 2, 4 and 5 count as "0"; the hours are the first two characters and the fraction the
// digits from the fourth on, each read as a number (0 for a text that is none). HH:MM gives
// hours x 10000 + minutes x 10000 / 60 rounded, decimal hours give hours x 10000 + hundredths
// x 100. Minutes above 59, a third decimal digit and more than 24:00 are refused (Error).
TWeekFieldValue ParseWeekPlanTime(const QString &Text, bool IndustrieMinutes);
// A duration as a week field shows it: the last five characters of the duration text, blanks at
// places 1, 4 and 5 made "0" (8.5 hours: "08:30", or "08.50" in decimal hours).
QString FormatWeekPlanField(qint64 Ticks, bool IndustrieMinutes);

// An edit that types over: with nothing selected a typed character replaces the one at the caret
// and the caret moves on; with a selection only digits and the colon are taken.
class TWeekPlanEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TWeekPlanEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class TFrameWeekPlan : public QWidget {
    Q_OBJECT
public:
    explicit TFrameWeekPlan(QWidget *parent = nullptr);

    // Shows the seven values (ticks) and their total.
    void SetTimes(int Mon, int Die, int Mit, int Don, int Fre, int Sam, int Son);
    // Reads the seven fields. False when a field is refused (see ParseWeekPlanTime): Error then
    // holds a German message that names the day, the field gets the focus, and the values are
    // not to be written.
    bool GetTimes(int &Mon, int &Die, int &Mit, int &Don, int &Fre, int &Sam, int &Son, QString *Error = nullptr) const;

    TWeekPlanEdit *MaskEditMo = nullptr, *MaskEditDi = nullptr, *MaskEditMi = nullptr, *MaskEditDo = nullptr,
                  *MaskEditFr = nullptr, *MaskEditSa = nullptr, *MaskEditSo = nullptr;
    QLineEdit *EditTextTo = nullptr;
    // Sum of the seven values (ticks), recomputed at every change of a field.
    int Total = 0;

signals:
    // A field changed (Total is up to date).
    void Changed();

private:
    std::array<TWeekPlanEdit *, 7> fields() const;
    void fieldChanged();
};
