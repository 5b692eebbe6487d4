#pragma once
// The page set-up dialog "Seitenformat": paper size, orientation and the four page margins of the
// five reports, per user. It edits the page settings of the print dialog and stores them with
// the print dialog's SaveIni. Created per use by the print dialog. Main thread only.
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TFormPrint;

class TFormPageSet : public QDialog {
    Q_OBJECT
public:
    explicit TFormPageSet(TFormPrint *Print, QWidget *parent = nullptr);

    // Fills the controls from the print dialog's page settings (what the dialog shows when it
    // opens); Exec then shows it modally.
    void FormShow();
    int Exec();

    // The handlers, callable as if the user acted.
    void RadioButtonHochClick();
    void RadioButtonQuerClick();
    void ButtonOkClick();

    // The portrait right margin remembered while landscape is chosen, or -1.
    int lpr = -1;

    QComboBox *ComboBoxPaper = nullptr;
    QRadioButton *RadioButtonHoch = nullptr;
    QRadioButton *RadioButtonQuer = nullptr;
    QLabel *ImageHoch = nullptr;
    QLabel *ImageQuer = nullptr;
    QSpinBox *EditTop = nullptr;
    QSpinBox *EditBottom = nullptr;
    QSpinBox *EditLeft = nullptr;
    QSpinBox *EditRight = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;

private:
    TFormPrint *fPrint;
};
