#pragma once
// The window of HLService: a caption line, the log list and the progress bar, driven by the
// step machine (TServiceSteps) through a 2000 ms timer.
//
// With the environment variable HORALOG_TEST_FAST=1 (tests only) message boxes are written to
// the error output instead of being shown, the ticks are short, and a run that stopped early
// ends instead of waiting for the user to close the window.
#include "service/ServiceSteps.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QProgressBar;
class QStackedWidget;
class QTimer;
class TFrameReorgDB;

class TFormService : public QWidget, public IServiceView {
    Q_OBJECT
public:
    explicit TFormService(QWidget *parent = nullptr);
    ~TFormService() override;

    // Reads the command line; false when it was refused (the message was shown).
    bool Start(const QStringList &Params);

    TServiceSteps &Steps() { return fSteps; }
    static bool FastTestMode();

    // IServiceView
    void LogLineAdded(const QString &Line) override;
    void ProgressChanged(int Position, int Maximum, bool Error) override;
    void CaptionChanged(const QString &Caption) override;
    void ProcessMessages() override;
    void SetBusy(bool Busy) override;
    void TimerChanged(bool Enabled, int IntervalMs) override;
    void ShowMessage(const QString &Text) override;
    void Quit() override;
    bool StartInstance(const QStringList &Arguments, qint64 *Pid) override;

    // The controls, for the reorganisation wizard's page and for tests.
    QLabel *PanelCaption = nullptr;
    QListWidget *ListBoxLog = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QStackedWidget *Notebook = nullptr;
    QTimer *Timer1 = nullptr;
    TFrameReorgDB *FrameReorgDB = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Timer1Timer();

    TServiceSteps fSteps;
    bool fBusy = false;
    bool fInTick = false;
};
