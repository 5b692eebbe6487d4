#pragma once
// The target-time planner ("Arbeitszeiten planen"): three small wizards for the normal week, the
// part-time profiles and the seasonal plan, a preview of the resulting target times (a day, a
// year by month, the seasonal rows of a profile) and the option that keeps holidays free of
// target time. Every change goes through the data module's plan operations with uaCloudSynch and
// the logged-in user as origin. Created by the main window's menu command for each use and
// shown modally. Main thread only.
#include "data/MainDataSeams.h"

#include <QDate>
#include <QDialog>
#include <QVector>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QWidget;
class TFormMain;
class TFrameWeekPlan;

class TFormTimePlan : public QDialog {
    Q_OBJECT
public:
    // Main: the main window whose analysis is redrawn when the dialog closes (may be null).
    explicit TFormTimePlan(TFormMain *Main, QWidget *parent = nullptr);
    ~TFormTimePlan() override;

    // Prepares the dialog (narrow, intro page, today in the day preview, the wizards the
    // settings allow, the holiday option) and shows it modally.
    void FormShow();
    // The same without the modal loop (tests show the dialog themselves).
    void PrepareShow();

    // ---- Wizards and buttons (the handlers of the controls)
    void StartNormWizard();
    void StartPartTimeWizard();
    void StartSeasonWizard();
    void NormOk();
    void PartTimeOk();
    void SeasonOk();
    void BackToIntro();
    void TogglePreview();
    void RefreshPreview();
    void YearPreview();
    void DayPreview();
    void Schliessen();

    // ---- Controls
    QStackedWidget *PageControl = nullptr;
    QWidget *PageIntro = nullptr, *PageNorm = nullptr, *PageTime = nullptr, *PagePartTime = nullptr;
    QPushButton *ButtonNorm = nullptr, *ButtonSeason = nullptr, *ButtonPartTime = nullptr;
    QLabel *LabelNorm = nullptr, *LabelSeason = nullptr, *LabelPartTime = nullptr;
    QCheckBox *CheckBoxInhibit = nullptr;
    TFrameWeekPlan *FrameNorm = nullptr, *FrameSeason = nullptr, *FramePartTime = nullptr;
    QListWidget *ListSeasonTarget = nullptr;
    QLineEdit *EditFrom = nullptr, *EditTo = nullptr;
    QRadioButton *RadioSeasonNorm = nullptr, *RadioSeasonFree = nullptr, *RadioSeasonWeek = nullptr;
    QListWidget *ListPartTime = nullptr;
    QRadioButton *RadioFull = nullptr, *RadioPart = nullptr, *RadioNone = nullptr;
    QLabel *LabelPartWeek = nullptr;
    QLineEdit *EditPensum = nullptr;
    QPushButton *ButtonHelp = nullptr, *ButtonPreview = nullptr, *ButtonClose = nullptr;
    QWidget *PanelPreview = nullptr;
    QListWidget *ListPreview = nullptr;
    QTabWidget *TabPreview = nullptr;
    QDateEdit *DatePreview = nullptr;
    QLabel *LabelDayValue = nullptr, *LabelDayKind = nullptr;
    QSpinBox *SpinYear = nullptr;
    QTableWidget *GridYear = nullptr, *GridSeason = nullptr;

    // ---- State
    int FullW = 0;           // width with the preview
    int NormW = 0;           // width without it
    bool Prev = false;       // the preview was open when a wizard started
    QVector<qint64> IndPers; // part-time list item k is person IndPers[k + 1]; entry 0 is -1
    QVector<qint64> IndPrev; // preview list item k is profile IndPrev[k]; entry 0 (-1) the normal week
    bool Inhibt = false;     // the holiday option when the dialog was opened
    bool PreviewOpen() const { return fPreviewOpen; }

    // Message boxes; tests record them.
    TMessageHook ShowMessage;

protected:
    void reject() override;

private:
    void buildIntro();
    void buildNorm();
    void buildTime();
    void buildPartTime();
    void buildPreview();
    void FillPersonLists();
    void startWizard(QWidget *Page);
    void setPreviewOpen(bool Open);
    void partTimePersonChosen();
    void partTimeModeChanged();
    void showPercent();
    void seasonModeChanged();
    void seasonListPreview();
    void holidayOptionChanged(bool On);
    bool readDate(QLineEdit *Edit, QDate &Date) const;
    qint64 previewPerson() const;
    void Message(TMessageType Type, const QString &Text);
    bool writeFailed(bool Ok);

    TFormMain *fMain;
    bool fPreviewOpen = false;
    bool fClosed = false;
    // Seasonal list: item k is "Alle Pensen" (-2), the normal week (-1) or a person.
    QVector<qint64> fSeasonTargets;
};
